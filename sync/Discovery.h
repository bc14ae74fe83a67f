#pragma once

#include "Account.h"

#include <QObject>

class QNetworkAccessManager;

namespace carddav {

class DavClient;

// .well-known/carddav, then current-user-principal, then addressbook-home-set, then the
// address books under it (an address that already is an address book lists just that one).
class Discovery : public QObject
{
    Q_OBJECT
public:
    Discovery(QNetworkAccessManager* network, Account account, QObject* parent = nullptr);
    void start();

signals:
    void found(const QList<carddav::AddressBook>& books);
    void failed(const QString& reason); // Chinese, says why (refused http, 401, certificate, …)

private:
    void probe(const QUrl& url, bool wellKnownTried);
    void askHomeSet(const QUrl& principal);
    void listBooks(const QUrl& home);

    DavClient* m_client;
    Account m_account;
};

} // namespace carddav
