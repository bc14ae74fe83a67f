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

// How a backup's size reads in lists: 字节, kB, MB as a Chinese desktop writes them.
QString backupSizeText(qint64 bytes);

// A file name in folder for a backup of that kind made at time, one no file has yet.
QString newBackupPath(const QString& folder, BackupKind kind, const QDateTime& time);

// Writes a consistent copy of the connection's database to target, which must not exist: the
// copy is written under a temporary name beside it and renamed once complete, so a copy that
// is cut off never carries the name. Raises StoreError naming target and the reason.
void writeBackup(const QSqlDatabase& db, const QString& target);

// Writes a backup of that kind into folder, named by the time now, and returns its path.
// Copies left in the folder by a backup cut off more than an hour ago are removed first.
// Raises StoreError as writeBackup does.
QString writeBackupInto(const QSqlDatabase& db, const QString& folder, BackupKind kind);

// What tells one state of a book file from another: SQLite's change counter in the file's
// header, with the file's identity, size and time of last change. Empty when unreadable.
QString bookStamp(const QSqlDatabase& db, const QString& databasePath);

// Notes in folder that the automatic backup at path was made of the book with that stamp,
// taken before the copy began. A note that cannot be written only costs the next change a
// backup of its own.
void noteAutomaticBackup(const QString& folder, const QString& path, const QString& stamp);

// The newest automatic backup in folder when it was made of the book as it is now, else
// empty text.
QString unchangedAutomaticBackup(const QString& folder, const QSqlDatabase& db,
                                 const QString& databasePath);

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

} // namespace store
