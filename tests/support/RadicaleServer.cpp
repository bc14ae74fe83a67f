/*
 * Runs a real Radicale process on a loopback port and talks to it over HTTP as a second client.
 * The constructor picks the port, writes the user file, config and address book, and then launches
 * the process, because Radicale reads what it finds at start. A PhoneClient builds its URLs from
 * the server it refers to, so that server must outlive it. Its requests all pass through send(),
 * which blocks until the reply is in, while names() looks straight into the storage folder.
 */
#include "RadicaleServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace {

// Listening on port 0 makes the system choose an unused port; the probe gives it up when it goes
// out of scope.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

RadicaleServer::RadicaleServer() : m_port(freePort())
{
    const QString dir = m_dir.path();
    // The password holds a colon of its own, so only the first colon parts the name from it.
    writeFile(dir + QStringLiteral("/users"), (kUser + u':' + kPassword + u'\n').toUtf8());
    writeFile(dir + QStringLiteral("/config"),
              QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n"
                             "[auth]\ntype = htpasswd\n"
                             "htpasswd_filename = %2/users\n"
                             "htpasswd_encryption = plain\n"
                             "[storage]\nfilesystem_folder = %2/storage\n"
                             "[rights]\ntype = owner_only\n"
                             "[logging]\nlevel = warning\n")
                  .arg(m_port)
                  .arg(dir)
                  .toUtf8());
    // This file marks the folder as an address book, so no request has to create one first.
    writeFile(bookFolder() + QStringLiteral("/.Radicale.props"),
              R"({"D:displayname": "联系人", "tag": "VADDRESSBOOK"})");
    if (!start())
        qFatal("Radicale did not start: %s", qPrintable(log()));
}

// Killing here comes before the members go, so the process has ended when m_dir deletes its
// folder.
RadicaleServer::~RadicaleServer()
{
    kill();
}

bool RadicaleServer::start()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                     m_dir.path() + QStringLiteral("/config")});
    // waitForStarted() only tells that python3 was launched; the port opens later, hence the
    // second wait.
    return m_process.waitForStarted() && waitUntilAnswering();
}

void RadicaleServer::kill()
{
    // With no process the id is 0, and a kill of 0 would signal the test's own process group.
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished();
}

// Tries up to 200 connections with 50 ms between them: about 10 s when each is refused at once, at
// most about 30 s.
bool RadicaleServer::waitUntilAnswering()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(100))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

QUrl RadicaleServer::root() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

// The closing slash matters: without it, resolving "a.vcf" against this URL would replace
// "contacts" instead of adding to it.
QUrl RadicaleServer::bookUrl() const
{
    return root().resolved(QUrl(kUser + QStringLiteral("/contacts/")));
}

QString RadicaleServer::bookFolder() const
{
    return m_dir.path() + QStringLiteral("/storage/collection-root/") + kUser +
           QStringLiteral("/contacts");
}

// Reading takes the output out of the process, so each call returns only what came since the last.
QString RadicaleServer::log() const
{
    return QString::fromUtf8(const_cast<QProcess&>(m_process).readAll());
}

PhoneClient::PhoneClient(const RadicaleServer& server) : m_server(server) {}

PhoneClient::Answer PhoneClient::send(const QByteArray& verb, const QUrl& url,
                                      const QByteArray& body,
                                      const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request(url);
    const QByteArray credentials =
        (RadicaleServer::kUser + u':' + RadicaleServer::kPassword).toUtf8();
    request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = m_network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer, as after kill(), the attribute is empty and status becomes 0.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->readAll(), reply->rawHeader("ETag")};
    reply->deleteLater();
    return answer;
}

QUrl PhoneClient::cardUrl(const QString& name) const
{
    return m_server.bookUrl().resolved(QUrl(name + QStringLiteral(".vcf")));
}

PhoneClient::Answer PhoneClient::put(const QString& name, const QByteArray& card,
                                     const QByteArray& ifMatch)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    if (ifMatch == "*")
        headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
    else if (!ifMatch.isEmpty())
        headers.append(qMakePair(QByteArray("If-Match"), ifMatch));
    return send("PUT", cardUrl(name), card, headers);
}

PhoneClient::Answer PhoneClient::get(const QString& name)
{
    return send("GET", cardUrl(name), {}, {});
}

PhoneClient::Answer PhoneClient::remove(const QString& name)
{
    return send("DELETE", cardUrl(name), {}, {});
}

// Read from disk, so it works while the server is down; "a.b.vcf" gives "a.b".
QStringList PhoneClient::names()
{
    QStringList found;
    for (const QFileInfo& file :
         QDir(m_server.bookFolder())
             .entryInfoList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name))
        found << file.completeBaseName();
    return found;
}

QList<QByteArray> PhoneClient::cards()
{
    QList<QByteArray> found;
    for (const QString& name : names())
        found << get(name).body;
    return found;
}
