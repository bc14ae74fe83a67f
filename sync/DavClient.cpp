/*
 * Sends requests with the account's credentials and hands the outcome to a callback. send() sets
 * the number of redirects; sendOnce() checks the address with refusal(), sends, and calls itself
 * for a redirect to the same host, so the next address passes the same check. For a refused
 * address the callback runs before send() returns, otherwise later from the event loop, and not at
 * all if the client is destroyed first. An HTTP error such as 404 leaves problem empty;
 * answerProblem() puts it into words.
 */
#include "DavClient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

namespace carddav {

namespace {

// Five redirects make up to six requests for one send().
constexpr int kRedirects = 5;

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host that is no IP literal gives a null address and is not looked up, so names other than
    // localhost count as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString sslProblem(const QList<QSslError>& errors)
{
    QStringList reasons;
    for (const QSslError& error : errors)
        reasons << error.errorString();
    return QStringLiteral("服务器的证书不可信，已拒绝连接：%1")
        .arg(reasons.join(QStringLiteral("；")));
}

} // namespace

DavClient::DavClient(QNetworkAccessManager* network, Account account, QObject* parent)
    : QObject(parent), m_network(network), m_account(std::move(account))
{
}

QString DavClient::refusal(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    // The scheme decides first: plainHttpAllowed opens http only, and any other scheme is still
    // refused.
    if (scheme == u"https")
        return {};
    if (scheme != u"http")
        return QStringLiteral("服务器地址应以 https:// 开头：%1").arg(url.toDisplayString());
    if (isLoopback(url) || m_account.plainHttpAllowed)
        return {};
    return QStringLiteral("服务器地址是 http://，密码会不加密地在网上传送；未经同意不发送密码：%1")
        .arg(url.toDisplayString());
}

QUrl DavClient::resolved(const QUrl& base, const QString& href)
{
    return base.resolved(QUrl(href));
}

void DavClient::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                     const Headers& headers, std::function<void(const DavAnswer&)> done)
{
    sendOnce(verb, url, body, headers, kRedirects, std::move(done));
}

void DavClient::sendOnce(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                         const Headers& headers, int redirectsLeft,
                         std::function<void(const DavAnswer&)> done)
{
    DavAnswer refused;
    refused.url = url;
    refused.problem = refusal(url);
    if (!refused.problem.isEmpty()) {
        done(refused);
        return;
    }
    QNetworkRequest request(url);
    // Left to Qt, a redirect could be followed without refusal() and the host comparison below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The credentials go out with the first request, without waiting for a 401 challenge.
    const QByteArray credentials = (m_account.user + u':' + m_account.password).toUtf8();
    request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    // Counted after the refusal, so a refused address adds nothing, while a followed redirect
    // counts again, body included.
    ++m_requests;
    m_bytesSent += body.size();
    QNetworkReply* reply = m_network->sendCustomRequest(request, verb, body);
    // Shared by the two handlers: nothing calls ignoreSslErrors(), so Qt fails the request, and
    // the finished handler finds the reasons here.
    auto sslErrors = std::make_shared<QList<QSslError>>();
    connect(reply, &QNetworkReply::sslErrors, reply,
            [sslErrors](const QList<QSslError>& errors) { *sslErrors = errors; });
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, sslErrors, verb, body, headers, redirectsLeft,
         done = std::move(done)]() mutable {
            // Qt forbids deleting a reply directly in its finished handler, so this waits for the
            // event loop.
            reply->deleteLater();
            DavAnswer answer;
            answer.url = reply->url();
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = reply->readAll();
            answer.etag = reply->rawHeader("ETag");
            m_bytesReceived += answer.body.size();
            // Certificate errors go first: with no HTTP status, they would otherwise be reported
            // as a failed connection.
            if (!sslErrors->isEmpty())
                answer.problem = sslProblem(*sslErrors);
            else if (answer.status == 0)
                answer.problem = QStringLiteral("连不上服务器：%1").arg(reply->errorString());
            const QUrl target =
                reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            // A 3xx without a target, such as 304, is passed on as an ordinary answer.
            if (answer.problem.isEmpty() && answer.status / 100 == 3 && target.isValid()) {
                const QUrl next = answer.url.resolved(target);
                if (redirectsLeft == 0) {
                    answer.problem =
                        QStringLiteral("服务器转址太多次：%1").arg(answer.url.toDisplayString());
                } else if (next.host() != answer.url.host()) {
                    // The password is the account's server's, never another host's.
                    answer.problem = QStringLiteral("服务器把请求转到了另一台主机，未跟随：%1")
                                         .arg(next.toDisplayString());
                } else {
                    // done is moved away here, so the return must keep the call at the end from
                    // being reached.
                    sendOnce(verb, next, body, headers, redirectsLeft - 1, std::move(done));
                    return;
                }
            }
            done(answer);
        });
}

QString answerProblem(const DavAnswer& answer)
{
    // The problem goes first: its status may be 0 or a 3xx, which would tell the user less.
    if (!answer.problem.isEmpty())
        return answer.problem;
    switch (answer.status) {
    case 401:
        return QStringLiteral("服务器不接受这个用户名和密码（401）");
    case 403:
        return QStringLiteral("服务器不允许这个操作（403）：%1").arg(answer.url.toDisplayString());
    case 404:
        return QStringLiteral("服务器上没有这个地址（404）：%1").arg(answer.url.toDisplayString());
    // A 2xx lands here too: a caller that needs 207 and got 200 reports it with this text.
    default:
        return QStringLiteral("服务器回答 %1：%2")
            .arg(answer.status)
            .arg(answer.url.toDisplayString());
    }
}

} // namespace carddav
