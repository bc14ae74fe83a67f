#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Backups of an address book: whole copies of its database file in the folder 备份 beside it,
// named by the time they were made and why.
namespace store {

enum class BackupKind {
    // Before a change of the field catalogue and at the first login of a day; only the
    // newest few are kept.
    Automatic,
    // Asked for by the user, in the options dialog or on the command line.
    OnDemand,
    // Of the book as it was before a restore replaced it.
    BeforeRestore,
};

// How long a connection waits for another copy of the program: long enough for it to finish
// a retype of a large table.
constexpr int kBusyTimeoutMs = 10000;

// How many automatic backups are kept when the settings say nothing usable.
constexpr int kDefaultBackupsKept = 20;

struct BackupInfo
{
    QString path;
    QDateTime time;
    BackupKind kind = BackupKind::Automatic;
    qint64 bytes = 0;
};

// The folder 备份 beside the database.
QString backupFolder(const QString& databasePath);

// How a backup's kind reads in its file name and in lists.
QString backupKindText(BackupKind kind);

// A file name in folder for a backup of that kind made at time, one no file has yet.
QString newBackupPath(const QString& folder, BackupKind kind, const QDateTime& time);

// Writes a consistent copy of the connection's database to target, which must not exist: the
// copy is written under a temporary name beside it and renamed once complete, so a copy that
// is cut off never carries the name. Raises StoreError naming target and the reason.
void writeBackup(const QSqlDatabase& db, const QString& target);

// The backups in folder, newest first. Files still being written and files of any other
// name are not backups.
QList<BackupInfo> listBackups(const QString& folder);

// Removes all automatic backups in folder but the newest keep. A file that cannot be removed
// stays listed, for the user to remove by hand.
void removeOldAutomaticBackups(const QString& folder, int keep);

// The number of contacts in the book at path, or -1 when it cannot be read.
int countContacts(const QString& path);

// Raises StoreError with the reason unless the connection's database is an address book:
// it holds the five tables.
void requireBookTables(const QSqlDatabase& db);

// A database file opened on a connection of its own for as long as the object lives.
class SideConnection
{
public:
    enum class Mode { ReadOnly, Create };
    // Raises StoreError when the file cannot be opened.
    SideConnection(const QString& path, Mode mode);
    ~SideConnection();
    Q_DISABLE_COPY_MOVE(SideConnection)

    const QSqlDatabase& db() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Raises StoreError with the reason unless the file at path is a whole, undamaged address
// book that a restore may copy from.
void checkRestorable(const SideConnection& book);

} // namespace store
