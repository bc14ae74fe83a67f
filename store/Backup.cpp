/*
 * Writes, lists, thins out and checks whole copies of an address book's SQLite file.
 * writeBackupInto clears old remnants, picks a free name and lets writeBackup fill a .part file,
 * which gets its real name once complete. Time and kind are kept nowhere but in the file name:
 * newBackupPath composes it and listBackups parses it, and both the thinning and the search for an
 * unchanged backup work from that list. A small note file ties an automatic backup to a stamp of
 * the book, so an unchanged book can be recognised. SideConnection opens files apart from the
 * program's main connection and reports failure as StoreError.
 */
#include "Backup.h"

#include "DbAccess.h"
#include "SqliteExtras.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

namespace store {

namespace {

// Used both to write and to parse names, and it must agree with the digits in backupName. If
// either changes alone, existing backups drop out of the list.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");

// Captures the time, the kind and an optional sequence number. The anchors keep out names that
// merely contain a backup's name.
const QRegularExpression& backupName()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^通讯录_(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3})_(自动|手动|恢复前)"
        "(?:_(\\d+))?\\.mdb$"));
    return pattern;
}

constexpr BackupKind kKinds[] = {BackupKind::Automatic, BackupKind::OnDemand,
                                 BackupKind::BeforeRestore};

// The pattern admits just the three texts of backupKindText, so the last line is reached only if
// the two drift apart. Such a file would then count as automatic and could be thinned out.
BackupKind kindNamed(const QString& text)
{
    for (BackupKind kind : kKinds)
        if (backupKindText(kind) == text)
            return kind;
    return BackupKind::Automatic;
}

struct ListedBackup
{
    BackupInfo info;
    int sequence; // orders backups made within the same millisecond
};

// Removes a copy left unfinished, with any journal SQLite made beside it.
void removeFileOf(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// A backup of a large book takes seconds, never an hour: an older copy was cut off.
void removeAbandonedCopies(const QString& folder)
{
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList parts =
        QDir(folder).entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& part : parts)
        if (part.lastModified() < anHourAgo)
            removeFileOf(part.absoluteFilePath());
}

// Which automatic backup was made of which state of the book.
const QString kAutomaticNote = QStringLiteral(".最近的自动备份");

// Reading a file in WAL mode makes -wal and -shm files beside it, even on a read-only
// connection. Without a -wal file beside it there is nothing more to read, so such a file is
// read as it stands, and nothing is made in the folder of a file we were only offered.
bool readsAsItStands(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Twenty bytes reach offset 19, the read version in SQLite's header, where 2 stands for WAL. A
    // shorter file fails the size test and is opened the ordinary way, which leaves the error to
    // SQLite.
    const QByteArray header = file.read(20);
    // SQLite goes to WAL by the header's write version alone.
    const bool walMode = header.size() == 20 && header.at(19) == 2;
    return walMode && !QFile::exists(path + QStringLiteral("-wal"));
}

} // namespace

QString backupFolder(const QString& databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("备份"));
}

// These words are part of the file names, so changing one hides the backups already made with it.
QString backupKindText(BackupKind kind)
{
    switch (kind) {
    case BackupKind::Automatic:
        return QStringLiteral("自动");
    case BackupKind::OnDemand:
        return QStringLiteral("手动");
    case BackupKind::BeforeRestore:
        break;
    }
    return QStringLiteral("恢复前");
}

QString backupSizeText(qint64 bytes)
{
    // The C locale would write “KiB”.
    return QLocale(QLocale::Chinese, QLocale::China)
        .formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The first name carries no number and counts as sequence 1, so a clash goes on with _2, then _3.
// The name is only free at this moment, and writeBackup checks again.
QString newBackupPath(const QString& folder, BackupKind kind, const QDateTime& time)
{
    const QString stem =
        QStringLiteral("通讯录_%1_%2").arg(time.toString(kTimeFormat), backupKindText(kind));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".mdb"));
    for (int sequence = 2; QFileInfo::exists(path); ++sequence)
        path = dir.filePath(stem + QStringLiteral("_%1.mdb").arg(sequence));
    return path;
}

void writeBackup(const QSqlDatabase& db, const QString& target)
{
    const auto failure = [&target](const QString& reason) {
        return StoreError(QStringLiteral("无法写入备份 %1：%2").arg(target, reason));
    };
    if (QFileInfo::exists(target))
        throw failure(QStringLiteral("文件已存在，不会覆盖"));
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw failure(QStringLiteral("无法建立文件夹 %1").arg(folder));

    // The added suffix keeps the unfinished copy out of the *.mdb filter of listBackups. A remnant
    // of the same name goes first, so that the copy starts from a new file.
    const QString part = target + QStringLiteral(".part");
    removeFileOf(part);
    try {
        // The connection lives inside the try block, so it is closed before the file is renamed
        // or, after a failure, removed.
        const SideConnection copy(part, SideConnection::Mode::Create);
        // The copy is a new file nobody else reads: a journal would only double the writing.
        execFixed(copy.db(), QStringLiteral("PRAGMA journal_mode = OFF"));
        copyDatabase(db, copy.db());
    } catch (const StoreError& error) {
        removeFileOf(part);
        throw failure(error.message());
    }
    // QFile::rename does not replace an existing file, so a target that appeared during the copy
    // is kept and the backup fails instead.
    if (!QFile::rename(part, target)) {
        removeFileOf(part);
        throw failure(QStringLiteral("无法改名为正式文件"));
    }
}

QList<BackupInfo> listBackups(const QString& folder)
{
    std::vector<ListedBackup> found;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.mdb")}, QDir::Files);
    for (const QFileInfo& file : files) {
        const QRegularExpressionMatch match = backupName().match(file.fileName());
        if (!match.hasMatch())
            continue;
        BackupInfo info;
        info.path = file.absoluteFilePath();
        info.time = QDateTime::fromString(match.captured(1), kTimeFormat);
        info.kind = kindNamed(match.captured(2));
        info.bytes = file.size();
        // The digits may match and still be no date, such as month 13, and such a file is left
        // out. A name without a number gets sequence 1.
        if (info.time.isValid())
            found.push_back({info, match.captured(3).isEmpty() ? 1 : match.captured(3).toInt()});
    }
    // Newest first, and within one millisecond the higher sequence first: _3, _2, then the name
    // without a number.
    std::sort(found.begin(), found.end(), [](const ListedBackup& a, const ListedBackup& b) {
        return std::tie(a.info.time, a.sequence) > std::tie(b.info.time, b.sequence);
    });
    QList<BackupInfo> backups;
    for (const ListedBackup& backup : found)
        backups << backup.info;
    return backups;
}

// Backups of the other kinds are neither removed nor counted. With keep at 2 and the list
// automatic, manual, automatic, automatic, only the last goes. A keep of 0 removes all the
// automatic ones.
void removeOldAutomaticBackups(const QString& folder, int keep)
{
    int kept = 0;
    for (const BackupInfo& backup : listBackups(folder)) {
        if (backup.kind != BackupKind::Automatic)
            continue;
        if (kept < keep)
            ++kept;
        else
            QFile::remove(backup.path);
    }
}

QString writeBackupInto(const QSqlDatabase& db, const QString& folder, BackupKind kind)
{
    removeAbandonedCopies(folder);
    const QString path = newBackupPath(folder, kind, QDateTime::currentDateTime());
    writeBackup(db, path);
    return path;
}

QString bookStamp(const QSqlDatabase& db, const QString& databasePath)
{
    struct stat file
    {
    };
    const qint64 counter = fileChangeCounter(db);
    if (counter < 0 || ::stat(QFile::encodeName(databasePath).constData(), &file) != 0)
        return QString();
    // Device and inode show a file swapped for another, even one with the same counter. The parts
    // are joined by spaces, so the stamp fits on one line of the note.
    return QStringList{QString::number(counter),
                       QString::number(file.st_dev),
                       QString::number(file.st_ino),
                       QString::number(file.st_size),
                       QString::number(file.st_mtim.tv_sec),
                       QString::number(file.st_mtim.tv_nsec)}
        .join(u' ');
}

void noteAutomaticBackup(const QString& folder, const QString& path, const QString& stamp)
{
    // QSaveFile replaces the old note only at commit, so a reader never finds half a note. After
    // an early return the old note stays, but it names an older backup and so will not match the
    // newest.
    QSaveFile note(QDir(folder).filePath(kAutomaticNote));
    if (stamp.isEmpty() || !note.open(QIODevice::WriteOnly))
        return;
    note.write((QFileInfo(path).fileName() + u'\n' + stamp + u'\n').toUtf8());
    note.commit();
}

QString unchangedAutomaticBackup(const QString& folder, const QSqlDatabase& db,
                                 const QString& databasePath)
{
    QFile note(QDir(folder).filePath(kAutomaticNote));
    if (!note.open(QIODevice::ReadOnly))
        return QString();
    // The note is the file name, the stamp and a closing line break, which split into three parts,
    // the last one empty. Fewer than two parts means the note is unusable.
    const QStringList noted = QString::fromUtf8(note.readAll()).split(u'\n');
    const QString stamp = bookStamp(db, databasePath);
    if (noted.size() < 2 || stamp.isEmpty() || noted[1] != stamp)
        return QString();
    // The list is newest first, so the first automatic backup decides. If it is not the one noted,
    // no older one is tried.
    for (const BackupInfo& backup : listBackups(folder))
        if (backup.kind == BackupKind::Automatic)
            return QFileInfo(backup.path).fileName() == noted[0] ? backup.path : QString();
    return QString();
}

int countContacts(const QString& path)
{
    try {
        const SideConnection book(path, SideConnection::Mode::ReadOnly);
        Statement count(book.db(), QStringLiteral("SELECT count(*) FROM 通讯录表"));
        count.exec();
        return count.next() ? count.value(0).toInt() : -1;
    } catch (const StoreError&) {
        return -1; // a list shows an unreadable file as such
    }
}

// Names must match exactly, and further tables are allowed. The query ends with its block, before
// anything is raised.
void requireBookTables(const QSqlDatabase& db)
{
    static const QStringList tables = {
        QStringLiteral("用户表"),     QStringLiteral("联系人分类表"),
        QStringLiteral("资料分类表"), QStringLiteral("资料分类对照表"),
        QStringLiteral("通讯录表"),
    };
    QSet<QString> present;
    {
        Statement query(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        query.exec();
        while (query.next())
            present.insert(query.value(0).toString());
    }
    for (const QString& table : tables)
        if (!present.contains(table))
            throw StoreError(QStringLiteral("不是通讯录数据库（缺少表“%1”）").arg(table));
}

SideConnection::SideConnection(const QString& path, Mode mode)
    : m_name(QUuid::createUuid().toString())
{
    // Qt keeps connections in a registry by name, and adding a name twice would replace the
    // earlier one, hence a new UUID for each object.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const QString wait = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (mode == Mode::ReadOnly && readsAsItStands(path)) {
        // With immutable=1 SQLite takes no locks and looks for no journal, so it makes no files
        // beside this one. Full encoding keeps a ? or # in the path from being read as part of the
        // URI syntax.
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setQuery(QStringLiteral("immutable=1"));
        m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;") + wait);
    } else {
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(
            mode == Mode::ReadOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;") + wait : wait);
    }
    if (!m_db.open()) {
        const QString reason = m_db.lastError().text();
        // The destructor does not run when a constructor throws, so the name is released here.
        // m_db has to let go first, as Qt warns when a connection still in use is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw StoreError(reason);
    }
}

// Statements made on db() must be gone before this runs, since they too keep the connection in
// use.
SideConnection::~SideConnection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace store
