#pragma once

#include "Account.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace carddav {

// The server's answer to one request. A request that got no HTTP answer has status 0 and
// says why in problem.
struct DavAnswer
{
    QUrl url; // the address that answered, after redirects
    int status = 0;
    QByteArray body;
    QByteArray etag;
    QString problem;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Sends WebDAV requests as the account's user. The password goes only where it may: https,
// a loopback address, or plain http the user consented to; redirects are followed by hand
// under the same rule. Certificate errors fail the request with their reason. Counts requests
// and bytes for the benchmark.
class DavClient : public QObject
{
    Q_OBJECT
public:
    DavClient(QNetworkAccessManager* network, Account account, QObject* parent = nullptr);

    void send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
              const Headers& headers, std::function<void(const DavAnswer&)> done);

    // Why the password may not be sent to that address; empty when it may.
    QString refusal(const QUrl& url) const;
    // The href of an answer made absolute against the address asked.
    static QUrl resolved(const QUrl& base, const QString& href);

    qint64 requests() const { return m_requests; }
    qint64 bytesSent() const { return m_bytesSent; }
    qint64 bytesReceived() const { return m_bytesReceived; }

private:
    void sendOnce(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                  const Headers& headers, int redirectsLeft,
                  std::function<void(const DavAnswer&)> done);

    QNetworkAccessManager* m_network;
    Account m_account;
    qint64 m_requests = 0;
    qint64 m_bytesSent = 0;
    qint64 m_bytesReceived = 0;
};

// A reason the user understands for an answer that is not a success.
QString answerProblem(const DavAnswer& answer);

} // namespace carddav
