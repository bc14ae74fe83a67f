/*
 * Carries out one address book lookup or one synchronisation for a main window and then disposes
 * of itself. lookUp and sync first pass through prepare, which obtains a password and consent to
 * plain http, and then hand the account to a Discovery or a SyncRun whose signals drive the rest.
 * Outcomes lead to end, directly or through endSync, which also saves the result to the settings
 * file. While it works, the session is a direct child of the window's widget, and that is how
 * running finds it. A session serves one job, so a new job needs a new session.
 */
#include "SyncSession.h"

#include "AppWindow.h"
#include "ErrorDisplay.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "SyncPassword.h"
#include "SyncSettings.h"

#include "DavClient.h"
#include "Discovery.h"
#include "SyncRun.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QWidget>

namespace {

// Whether the client refuses the address only for want of the user's consent.
bool waitsForConsent(const carddav::Account& account)
{
    // The client is asked twice, with the account as it is and with consent granted. Refused first
    // and accepted second means that only consent is lacking; an address refused both times gives
    // false, so the user is not asked in vain.
    carddav::Account consented = account;
    consented.plainHttpAllowed = true;
    return !carddav::DavClient(nullptr, account).refusal(account.address).isEmpty() &&
           carddav::DavClient(nullptr, consented).refusal(account.address).isEmpty();
}

// Plain http to another machine lets anyone on the way read the password: only with consent.
bool consentToPlainHttp(QWidget* owner, carddav::Account& account)
{
    if (!waitsForConsent(account))
        return true;
    const QString question = QStringLiteral("服务器地址以 http:// 开头，密码将不加密地发送到 %1，"
                                            "途经的网络都能看到。仍要发送吗？")
                                 .arg(account.address.host());
    // The answer is stored in the caller's account, because the client that connects later checks
    // the flag there.
    account.plainHttpAllowed =
        MsgBox::show(owner, question, QStringLiteral("确认"), MsgBox::Icon::Question,
                     MsgBox::Buttons::OkCancel) == MsgBox::Answer::Ok;
    return account.plainHttpAllowed;
}

// Cancelling gives nullopt, while confirming an empty field gives an empty password; prepare stops
// only on the first.
std::optional<QString> askPassword(QWidget* owner, const QString& user, const QString& why)
{
    bool ok = false;
    const QString password =
        QInputDialog::getText(owner, QStringLiteral("同步密码"),
                              why + QStringLiteral("\n请输入同步账户 %1 的密码：").arg(user),
                              QLineEdit::Password, {}, &ok);
    if (!ok)
        return std::nullopt;
    return password;
}

} // namespace

SyncSession::SyncSession(TAppWindow* window, TDM& dm, QString configPath)
    : QObject(window->widget()), m_window(window), m_dm(dm), m_configPath(std::move(configPath)),
      m_network(new QNetworkAccessManager(this))
{
}

SyncSession::~SyncSession() = default;

SyncSession* SyncSession::running(const TAppWindow* window)
{
    // Direct children only, which is why end takes the session away from its parent to mark it as
    // finished.
    return window->widget()->findChild<SyncSession*>(QString(), Qt::FindDirectChildrenOnly);
}

void SyncSession::syncKeptAccount(TAppWindow* window, TDM& dm, const QString& configPath)
{
    const SyncSettings kept = syncSettings(TIniFile(configPath));
    if (kept.address.isEmpty() || kept.addressBook.isEmpty() || running(window))
        return;
    // Created before the password is read, so that running already reports a session while the
    // store's answer is awaited.
    auto* session = new SyncSession(window, dm, configPath);
    sync_password::read(
        session, kept.address, kept.user, [session, kept](const sync_password::Answer& answer) {
            carddav::Account account{QUrl(kept.address), kept.user, answer.password};
            session->sync(account, QUrl(kept.addressBook), answer.why);
        });
}

// Completes the caller's account in place. A password entered here stays in that copy and is not
// written to the password store.
bool SyncSession::prepare(carddav::Account& account, const QString& whyAsked)
{
    if (account.password.isEmpty()) {
        const std::optional<QString> asked =
            askPassword(m_window->widget(), account.user, whyAsked);
        if (!asked)
            return false;
        account.password = *asked;
    }
    return consentToPlainHttp(m_window->widget(), account);
}

void SyncSession::lookUp(carddav::Account account, const QString& whyAsked)
{
    if (!prepare(account, whyAsked)) {
        // This calls end, not endSync, so a lookup leaves the recorded last sync alone; sync does
        // the same when it is stopped before starting.
        end(false, QStringLiteral("未查找：没有密码或未同意发送"));
        return;
    }
    auto* discovery = new carddav::Discovery(m_network, account, this);
    connect(discovery, &carddav::Discovery::found, this,
            [this](const QList<carddav::AddressBook>& books) {
                // Sent before end, so the receiver has its list before ended reports the session
                // over.
                emit booksFound(books);
                end(true, QStringLiteral("找到 %1 个通讯录").arg(books.size()));
            });
    connect(discovery, &carddav::Discovery::failed, this, [this](const QString& reason) {
        end(false, QStringLiteral("查找失败：%1").arg(reason));
    });
    m_window->showSyncProgress(QStringLiteral("正在查找服务器上的通讯录…"));
    discovery->start();
}

void SyncSession::sync(carddav::Account account, const QUrl& addressBook, const QString& whyAsked)
{
    if (!prepare(account, whyAsked)) {
        end(false, QStringLiteral("未同步：没有密码或未同意发送"));
        return;
    }
    startSync(account, addressBook);
}

void SyncSession::startSync(const carddav::Account& account, const QUrl& addressBook)
{
    auto* run = new carddav::SyncRun(m_dm, m_network, account, addressBook, this);
    connect(run, &carddav::SyncRun::progress, this,
            [this](const QString& line) { m_window->showSyncProgress(line); });
    // The run waits for the user's answer: agreement starts it again with true, and a refusal is
    // recorded as the sync's result.
    connect(run, &carddav::SyncRun::needsConsent, this, [this, run](const QString& question) {
        const bool agreed =
            MsgBox::show(m_window->widget(), question, QStringLiteral("同步"),
                         MsgBox::Icon::Question, MsgBox::Buttons::OkCancel) == MsgBox::Answer::Ok;
        if (agreed)
            run->start(true);
        else
            endSync(false, QStringLiteral("同步已取消，两边都没有改动"));
    });
    connect(run, &carddav::SyncRun::finished, this, &SyncSession::syncFinished);
    connect(run, &carddav::SyncRun::failed, this, [this](const QString& reason) {
        endSync(false, QStringLiteral("同步失败：%1").arg(reason));
    });
    m_window->showSyncProgress(QStringLiteral("正在同步…"));
    // Started after the signals are connected, so that one emitted during start is not missed.
    run->start();
}

void SyncSession::syncFinished(const carddav::SyncSummary& summary)
{
    if (summary.changedBook())
        m_window->showBookChanged();
    endSync(true, summary.text());
}

void SyncSession::endSync(bool succeeded, const QString& result)
{
    // Saved before end, because the options dialog reads the file again as soon as ended is
    // emitted.
    TIniFile settings(m_configPath);
    guarded([&] { saveSyncResult(settings, result); });
    end(succeeded, result);
}

void SyncSession::end(bool succeeded, const QString& result)
{
    m_window->showSyncProgress(result);
    // No longer the window's running session, whoever asks before it is gone.
    setParent(nullptr);
    // Deletion is deferred because end can run inside a signal from the session's own Discovery or
    // SyncRun, which would be destroyed along with it. It also keeps the session alive for the
    // emit below.
    deleteLater();
    emit ended(succeeded, result);
}
