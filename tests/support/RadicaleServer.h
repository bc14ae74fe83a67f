#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// Debian's Radicale on a free port of 127.0.0.1, its storage and a user with a plain
// password in a temporary folder, with one empty address book. Started by the constructor,
// stopped by its process id at the end.
class RadicaleServer
{
public:
    static inline const QString kUser = QStringLiteral("anna");
    static inline const QString kPassword = QStringLiteral("口令 pass:1");

    RadicaleServer();
    ~RadicaleServer();
    Q_DISABLE_COPY_MOVE(RadicaleServer)

    // Starts it on the same port and storage; true once it answers.
    bool start();
    // Kills the process at once, as a crash or a cut network would end it.
    void kill();

    QUrl root() const;
    QUrl bookUrl() const;
    // The address book's folder in the storage, where a .vcf file written is a card served.
    QString bookFolder() const;
    QString log() const;

private:
    bool waitUntilAnswering();

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_process;
};

// The phone: a second client writing to the address book with plain HTTP requests.
class PhoneClient
{
public:
    struct Answer
    {
        int status = 0;
        QByteArray body;
        QByteArray etag;
    };

    explicit PhoneClient(const RadicaleServer& server);

    // PUT of a card named name (".vcf" added); ifMatch "*" for If-None-Match: *, else the ETag.
    Answer put(const QString& name, const QByteArray& card, const QByteArray& ifMatch = {});
    Answer get(const QString& name);
    Answer remove(const QString& name);
    // The names of the cards on the server, sorted.
    QStringList names();
    // Every card's text, by name.
    QList<QByteArray> cards();

private:
    Answer send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                const QList<QPair<QByteArray, QByteArray>>& headers);
    QUrl cardUrl(const QString& name) const;

    const RadicaleServer& m_server;
    QNetworkAccessManager m_network;
};
