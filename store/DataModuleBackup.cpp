#include "DataModule.h"

#include "BackupRestore.h"
#include "BookLock.h"
#include "ContactTable.h"
#include "StoreError.h"

#include <QDate>

#include <algorithm>

QString TDM::MakeBackup(store::BackupKind kind)
{
    // Taken before the copy: a change committed meanwhile by another copy of the program then
    // makes the note disagree, never the backup miss it.
    const QString stamp = store::bookStamp(db(), m_path);
    const QString path = store::writeBackupInto(db(), backupFolder(), kind);
    if (kind == store::BackupKind::Automatic) {
        store::noteAutomaticBackup(backupFolder(), path, stamp);
        store::removeOldAutomaticBackups(backupFolder(), std::max(m_backupsKept, 1));
    }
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
    // A change refused or undone leaves the book as its backup holds it.
    if (!store::unchangedAutomaticBackup(backupFolder(), db(), m_path).isEmpty())
        return;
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
    const store::RestoreSource source(file, m_path, progress);
    const store::BookLock::Exclusive alone(*m_lock);
    // A copy through the backup interface moves neither count the page loads watch, so
    // nothing read before may be shown again, also when the book as it was is put back.
    *m_shownFields = {};
    store::replaceBook(book, m_path, source, [this] { prepareBook({}); });
}
