#include "DataModule.h"

#include "BookLock.h"
#include "ContactTable.h"
#include "SqliteExtras.h"
#include "StoreError.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <memory>

QString TDM::MakeBackup(store::BackupKind kind)
{
    const QString path = store::newBackupPath(backupFolder(), kind, QDateTime::currentDateTime());
    store::writeBackup(db(), path);
    if (kind == store::BackupKind::Automatic)
        store::removeOldAutomaticBackups(backupFolder(), std::max(m_backupsKept, 1));
    return path;
}

void TDM::MakeBackupAs(const QString& target)
{
    store::writeBackup(db(), target);
}

void TDM::BackUpOncePerDay()
{
    try {
        const QList<store::BackupInfo> backups = store::listBackups(backupFolder());
        if (!backups.isEmpty() && backups.first().time.date() == QDate::currentDate())
            return;
        MakeBackup(store::BackupKind::Automatic);
    } catch (const StoreError& error) {
        report(QStringLiteral("今天的自动备份没有做成，原因："), error.message());
    }
}

void TDM::backUpBeforeChange()
{
    try {
        MakeBackup(store::BackupKind::Automatic);
    } catch (const StoreError& error) {
        throw StoreError(
            QStringLiteral("改动前的备份没有做成，通讯录没有改动。%1").arg(error.message()));
    }
}

void TDM::Restore(const QString& file, const store::Progress& progress)
{
    const QSqlDatabase& book = db();
    std::unique_ptr<store::SideConnection> source;
    try {
        if (QFileInfo(file).canonicalFilePath() == QFileInfo(m_path).canonicalFilePath())
            throw StoreError(QStringLiteral("这就是现在的通讯录"));
        source =
            std::make_unique<store::SideConnection>(file, store::SideConnection::Mode::ReadOnly);
        store::checkRestorable(*source);
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("不能用 %1 恢复：%2").arg(file, error.message()));
    }
    const store::BookLock::Exclusive alone(*m_lock);
    try {
        MakeBackup(store::BackupKind::BeforeRestore);
    } catch (const StoreError& error) {
        throw StoreError(
            QStringLiteral("恢复前无法备份现在的通讯录，没有恢复。%1").arg(error.message()));
    }
    // The copy is one transaction of the book's connection: a failure leaves the book as it was.
    try {
        store::copyDatabase(source->db(), book);
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("恢复没有完成，通讯录没有改动：%1").arg(error.message()));
    }
    // A copy through the backup interface moves neither count the page loads watch, so
    // nothing read before may be shown again.
    *m_shownFields = {};
    prepareBook(progress);
}
