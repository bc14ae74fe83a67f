// The tab "同步": the CardDAV account, its address books on the server, the last sync and
// 立即同步.

#include "OptionSetup.h"

#include "AppWindow.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "OptionSetupShared.h"
#include "SyncPassword.h"
#include "SyncSession.h"
#include "SyncSettings.h"

#include "Discovery.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

void TForm2::readSyncAccount()
{
    // The reason shown when a session has to ask for the password; noteSecretStore replaces it
    // when the store gives one of its own.
    m_whyPasswordAsked = QStringLiteral("没有输入密码。");
    const SyncSettings kept = syncSettings(TIniFile(m_configPath));
    SyncAddress->setText(kept.address);
    SyncUser->setText(kept.user);
    SyncBookCb->clear();
    // Only the book's address is kept, not its name, so it serves as both text and data until a
    // lookup refills the list.
    if (!kept.addressBook.isEmpty())
        SyncBookCb->addItem(kept.addressBook, kept.addressBook);
    showLastSync();
    if (kept.address.isEmpty())
        return;
    sync_password::read(this, kept.address, kept.user, [this](const sync_password::Answer& answer) {
        // What the user typed meanwhile wins over what was kept.
        if (SyncPassword->text().isEmpty())
            SyncPassword->setText(answer.password);
        noteSecretStore(answer);
    });
}

void TForm2::noteSecretStore(const sync_password::Answer& answer)
{
    if (!answer.why.isEmpty())
        m_whyPasswordAsked = answer.why;
    // The note shows the reason only when the store did not answer; otherwise the reason is still
    // kept above for the password prompt.
    SyncStoreNote->setText(answer.storeAnswered ? QString() : answer.why);
}

void TForm2::showLastSync()
{
    // Read from the file each time, because a session writes its result there and does not hand it
    // to the dialog. An empty or unreadable time gives an invalid date and counts as never synced.
    const SyncSettings kept = syncSettings(TIniFile(m_configPath));
    const QDateTime when = QDateTime::fromString(kept.lastTime, Qt::ISODate);
    LastSyncLabel->setText(
        when.isValid()
            ? QStringLiteral("上次同步：%1  %2")
                  .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")), kept.lastResult)
            : QStringLiteral("还没有同步过"));
}

std::optional<carddav::Account> TForm2::typedAccount()
{
    // Strict parsing makes a malformed address invalid, where the default mode would try to
    // correct it.
    const QUrl address(SyncAddress->text().trimmed(), QUrl::StrictMode);
    if (!isWebAddress(address)) {
        refuse(QStringLiteral("服务器地址应是以 https:// 或 http:// 开头的网址"));
        return std::nullopt;
    }
    // A password written into the address would end up in the settings file.
    if (!address.password().isEmpty()) {
        refuse(QStringLiteral("服务器地址里不要写密码，请填在“密码”一栏"));
        return std::nullopt;
    }
    const QString user = SyncUser->text().trimmed();
    if (user.isEmpty()) {
        refuse(QStringLiteral("请输入用户名"));
        return std::nullopt;
    }
    // The password may be empty here; the session then asks for it before it connects.
    return carddav::Account{address, user, SyncPassword->text()};
}

void TForm2::keepSyncAccount(const carddav::Account& account)
{
    TIniFile ini(m_configPath);
    SyncSettings kept = syncSettings(ini);
    kept.address = account.address.toString();
    kept.user = account.user;
    // With no book selected this is an empty text, and SyncSession::syncKeptAccount then does
    // nothing.
    kept.addressBook = SyncBookCb->currentData().toString();
    saveSyncAccount(ini, kept);
    sync_password::write(this, kept.address, kept.user, account.password,
                         [this](const sync_password::Answer& answer) { noteSecretStore(answer); });
}

SyncSession* TForm2::startSession()
{
    if (SyncSession::running(m_owner)) {
        refuse(QStringLiteral("正在同步，请等它结束"));
        return nullptr;
    }
    // The session is a child of the main window's widget, so it can outlive the dialog; Qt drops
    // the connection to ended if the dialog is destroyed first.
    auto* session = new SyncSession(m_owner, m_dm, m_configPath);
    connect(session, &SyncSession::ended, this, &TForm2::sessionEnded);
    option_setup::enableAll({FindBooksBtn, SyncNowBtn}, false);
    return session;
}

void TForm2::sessionEnded(bool succeeded, const QString& result)
{
    option_setup::enableAll({FindBooksBtn, SyncNowBtn}, true);
    // endSync saves the result before ended is emitted, so the file is already up to date here.
    showLastSync();
    if (!succeeded)
        MsgBox::show(this, result, QStringLiteral("同步"), MsgBox::Icon::Warning);
}

void TForm2::FindBooksBtnClick()
{
    const std::optional<carddav::Account> account = typedAccount();
    if (!account)
        return;
    SyncSession* session = startSession();
    if (!session)
        return;
    connect(session, &SyncSession::booksFound, this,
            [this](const QList<carddav::AddressBook>& books) {
                // The selection is carried over by address, since two books may share a name and
                // the kept book has its address for a name.
                const QString chosen = SyncBookCb->currentData().toString();
                SyncBookCb->clear();
                for (const carddav::AddressBook& book : books) {
                    SyncBookCb->addItem(book.name.isEmpty() ? book.url.toString() : book.name,
                                        book.url.toString());
                    SyncBookCb->setItemData(SyncBookCb->count() - 1, book.url.toString(),
                                            Qt::ToolTipRole);
                }
                // findData gives -1 when the former book is not among those found, and max turns
                // that into 0, the first book. On an empty list index 0 selects nothing.
                SyncBookCb->setCurrentIndex(std::max(0, SyncBookCb->findData(chosen)));
            });
    session->lookUp(*account, m_whyPasswordAsked);
}

void TForm2::SaveSyncBtnClick()
{
    if (SyncAddress->text().trimmed().isEmpty()) {
        TIniFile ini(m_configPath);
        // The old address and user have to be read before saveSyncAccount empties them, because
        // the stored password is addressed by both.
        const SyncSettings kept = syncSettings(ini);
        // The password of the account given up goes too.
        sync_password::write(this, kept.address, kept.user, {},
                             [](const sync_password::Answer&) {});
        saveSyncAccount(ini, {});
        SyncBookCb->clear();
        MsgBox::show(this, QStringLiteral("已不再同步"), QStringLiteral("完成"),
                     MsgBox::Icon::Information);
        return;
    }
    if (const std::optional<carddav::Account> account = typedAccount())
        keepSyncAccount(*account);
}

void TForm2::SyncNowBtnClick()
{
    const std::optional<carddav::Account> account = typedAccount();
    if (!account)
        return;
    // Checked before keepSyncAccount, so that a refused sync does not overwrite the kept address
    // book with an empty one.
    if (SyncBookCb->currentIndex() < 0) {
        refuse(QStringLiteral("请先查找通讯录，再选择要同步的一个"));
        return;
    }
    // The account is kept even if startSession then refuses because another session is running.
    keepSyncAccount(*account);
    if (SyncSession* session = startSession())
        session->sync(*account, QUrl(SyncBookCb->currentData().toString()), m_whyPasswordAsked);
}
