#pragma once

#include "Account.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class TAppWindow;
class TDM;

namespace carddav {
struct Account;
struct AddressBook;
struct SyncSummary;
} // namespace carddav

// One look-up of the server's address books, or one sync, for the 同步 tab or the login. It
// asks what has to be asked (the password where no secret store keeps it, consent before the
// password goes over plain http, the sync's own questions), shows its progress in the main
// window's status bar, keeps the sync's time and result in the settings and deletes itself
// when done. It belongs to the main window, so a sync goes on when the options dialog closes;
// one runs at a time.
class SyncSession : public QObject
{
    Q_OBJECT
public:
    SyncSession(TAppWindow* window, TDM& dm, QString configPath);
    ~SyncSession() override;
    Q_DISABLE_COPY_MOVE(SyncSession)

    static SyncSession* running(const TAppWindow* window);
    // Syncs the account the settings keep, with the password from the secret store or asked
    // for; nothing when no account is set or a session runs already.
    static void syncKeptAccount(TAppWindow* window, TDM& dm, const QString& configPath);

    // The password comes with the account; an empty one is asked for, saying why.
    void lookUp(carddav::Account account, const QString& whyAsked);
    void sync(carddav::Account account, const QUrl& addressBook, const QString& whyAsked);

signals:
    void booksFound(const QList<carddav::AddressBook>& books);
    void ended(bool succeeded, const QString& result);

private:
    bool prepare(carddav::Account& account, const QString& whyAsked);
    void startSync(const carddav::Account& account, const QUrl& addressBook);
    void syncFinished(const carddav::SyncSummary& summary);
    void endSync(bool succeeded, const QString& result);
    void end(bool succeeded, const QString& result);

    TAppWindow* m_window;
    TDM& m_dm;
    QString m_configPath;
    QNetworkAccessManager* m_network;
};
