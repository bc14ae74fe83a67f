#include "BackupRestore.h"

#include "Backup.h"
#include "BookLock.h"
#include "ContactTable.h"
#include "DataModule.h"
#include "DbAccess.h"
#include "PasswordHash.h"
#include "SideTables.h"
#include "SqliteExtras.h"
#include "StoreError.h"
#include "SystemReason.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace store {

namespace {

QString notOurs(const QString& what)
{
    return QStringLiteral("不是本程序的通讯录：%1").arg(what);
}

struct SchemaObject
{
    QString type;
    QString name;
    QString sql;
};

// A column as SQLite describes it; the declared type is kept apart, as older books declare
// some columns of the fixed tables otherwise.
struct ColumnShape
{
    QString name;
    QString type;
    QStringList constraints; // not null, default, key place, hidden

    bool operator==(const ColumnShape& other) const
    {
        return sameIdentifier(name, other.name) && constraints == other.constraints;
    }
};

struct Schema
{
    QList<SchemaObject> objects;
    QHash<QString, QList<ColumnShape>> columns; // by table name as stored
    QHash<QString, int> foreignKeys;            // by table name as stored
};

QString objectKindText(const QString& type)
{
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    return QStringLiteral("表");
}

QList<ColumnShape> tableColumns(const QSqlDatabase& db, const QString& table)
{
    Statement query(db, QStringLiteral("SELECT name, type, \"notnull\", quote(dflt_value), pk, "
                                       "hidden FROM pragma_table_xinfo(?)"));
    query.bind(table).exec();
    QList<ColumnShape> columns;
    while (query.next())
        columns.append({query.value(0).toString(),
                        query.value(1).toString(),
                        {query.value(2).toString(), query.value(3).toString(),
                         query.value(4).toString(), query.value(5).toString()}});
    return columns;
}

int foreignKeyCount(const QSqlDatabase& db, const QString& table)
{
    Statement query(db, QStringLiteral("SELECT count(*) FROM pragma_foreign_key_list(?)"));
    query.bind(table).exec();
    return query.next() ? query.value(0).toInt() : 0;
}

Schema schemaOf(const QSqlDatabase& db)
{
    Schema schema;
    {
        Statement query(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
        query.exec();
        while (query.next())
            schema.objects.append(
                {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    }
    for (const SchemaObject& object : std::as_const(schema.objects)) {
        if (object.type != QLatin1String("table"))
            continue;
        schema.columns.insert(object.name, tableColumns(db, object.name));
        schema.foreignKeys.insert(object.name, foreignKeyCount(db, object.name));
    }
    return schema;
}

// Everything the program makes in a book, taken from a new book made and opened by the
// program's own code, so the list follows that code.
const Schema& ownSchema()
{
    static const Schema schema = [] {
        QTemporaryDir folder;
        if (!folder.isValid())
            throw StoreError(
                QStringLiteral("无法建立临时文件夹：%1").arg(systemReason(folder.errorString())));
        const QString path = folder.filePath(QStringLiteral("样板.mdb"));
        createDatabaseFile(path, QStringLiteral("样板"), QString(), 1);
        TDM book(path);
        book.open();
        const SideConnection reading(path, SideConnection::Mode::ReadOnly);
        return schemaOf(reading.db());
    }();
    return schema;
}

const SchemaObject* findObject(const QList<SchemaObject>& objects, const QString& type,
                               const QString& name)
{
    const auto found = std::find_if(objects.begin(), objects.end(), [&](const SchemaObject& o) {
        return o.type == type && sameIdentifier(o.name, name);
    });
    return found == objects.end() ? nullptr : &*found;
}

const ColumnShape* findColumnShape(const QList<ColumnShape>& columns, const QString& name)
{
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const ColumnShape& c) {
        return sameIdentifier(c.name, name);
    });
    return found == columns.end() ? nullptr : &*found;
}

// Older books lack some of the objects; a book may have none the program does not make.
void requireOwnObjects(const Schema& book)
{
    const Schema& own = ownSchema();
    for (const SchemaObject& object : book.objects) {
        const SchemaObject* mine = findObject(own.objects, object.type, object.name);
        const QString named = objectKindText(object.type) + QStringLiteral("“%1”").arg(object.name);
        if (!mine)
            throw StoreError(notOurs(QStringLiteral("有本程序不建立的%1").arg(named)));
        if (object.type != QLatin1String("table")) {
            if (object.sql != mine->sql)
                throw StoreError(notOurs(QStringLiteral("%1与本程序建立的不同").arg(named)));
            continue;
        }
        if (book.foreignKeys.value(object.name) != own.foreignKeys.value(mine->name))
            throw StoreError(notOurs(QStringLiteral("%1的外键与本程序建立的不同").arg(named)));
        // 通讯录表 has the field columns besides its own; they are checked with the catalogue.
        if (sameIdentifier(object.name, kContactTable))
            continue;
        if (book.columns.value(object.name) != own.columns.value(mine->name))
            throw StoreError(notOurs(QStringLiteral("%1的列与本程序建立的不同").arg(named)));
    }
}

// Its own two columns as the program makes them, and one column for each field of the
// catalogue. A field's column may be of a kind the program does not make, as another tool
// may have left it: the program shows such a field all the same.
void requireCatalogueColumns(const QSqlDatabase& db, const Schema& book)
{
    const QList<ColumnShape> columns = book.columns.value(kContactTable);
    const QList<ColumnShape> own = ownSchema().columns.value(kContactTable);
    for (const ColumnShape& fixed : own) {
        const ColumnShape* found = findColumnShape(columns, fixed.name);
        if (!found)
            throw StoreError(notOurs(QStringLiteral("通讯录表缺少列“%1”").arg(fixed.name)));
        if (!(*found == fixed) || found->type != fixed.type)
            throw StoreError(
                notOurs(QStringLiteral("通讯录表的列“%1”与本程序建立的不同").arg(fixed.name)));
    }
    const QStringList fields = catalogueFields(db, 0);
    for (const ColumnShape& column : columns)
        if (!findColumnShape(own, column.name) &&
            std::none_of(fields.begin(), fields.end(),
                         [&](const QString& field) { return sameIdentifier(field, column.name); }))
            throw StoreError(
                notOurs(QStringLiteral("通讯录表的列“%1”不是字段设置里的字段").arg(column.name)));
    for (const QString& field : fields)
        if (!findColumnShape(columns, field))
            throw StoreError(notOurs(QStringLiteral("字段“%1”在通讯录表里没有列").arg(field)));
}

// Every login can be checked in the time one check takes.
void requireCheckableUsers(const QSqlDatabase& db)
{
    {
        Statement twice(db, QStringLiteral("SELECT 用户名 FROM 用户表 GROUP BY 用户名 "
                                           "HAVING count(*) > 1 LIMIT 1"));
        twice.exec();
        if (twice.next())
            throw StoreError(notOurs(
                QStringLiteral("用户表里有不止一个名为“%1”的用户").arg(twice.value(0).toString())));
    }
    Statement users(db, QStringLiteral("SELECT 用户名, 用户密码 FROM 用户表"));
    users.exec();
    while (users.next()) {
        const QString name = users.value(0).toString();
        const QString stored = users.value(1).toString();
        if (stored.size() > kLongestStoredPassword)
            throw StoreError(notOurs(
                QStringLiteral("用户“%1”的密码有 %2 个字符，过长").arg(name).arg(stored.size())));
        const qint64 iterations = storedIterations(stored);
        if (iterations > kPasswordIterations)
            throw StoreError(notOurs(QStringLiteral("用户“%1”的密码迭代 %2 次，多于本程序的 %3 次")
                                         .arg(name)
                                         .arg(iterations)
                                         .arg(kPasswordIterations)));
    }
}

void checkRestorable(const QSqlDatabase& db)
{
    QStringList problems;
    try {
        Statement check(db, QStringLiteral("PRAGMA integrity_check"));
        check.exec();
        while (check.next())
            problems << check.value(0).toString();
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("不是完好的通讯录数据库（%1）").arg(error.message()));
    }
    if (problems != QStringList{QStringLiteral("ok")})
        throw StoreError(
            QStringLiteral("数据库已损坏：%1").arg(problems.mid(0, 3).join(QStringLiteral("；"))));
    requireBookTables(db);
    const Schema book = schemaOf(db);
    requireCatalogueColumns(db, book);
    requireOwnObjects(book);
    requireCheckableUsers(db);
}

// A book in WAL mode keeps committed pages beside it, which no copy of the file carries, and
// the program keeps the rollback journal.
void setRollbackJournal(const QSqlDatabase& db)
{
    Statement mode(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
    mode.exec();
    const QString now = mode.next() ? mode.value(0).toString() : QString();
    if (now.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw StoreError(QStringLiteral("无法改回回滚日志（现为 %1）").arg(now));
}

// A hard or symbolic link to the book is the book.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void copyInto(const QString& from, const QSqlDatabase& book)
{
    const SideConnection source(from, SideConnection::Mode::ReadOnly);
    copyDatabase(source.db(), book);
}

// The book as it is, for what a restore keeps of it; none when it does not open as an address
// book, since a restore must also be able to replace a broken one.
std::unique_ptr<SideConnection> currentBook(const QString& bookPath)
{
    if (!QFileInfo(bookPath).isFile())
        return nullptr;
    try {
        auto book = std::make_unique<SideConnection>(bookPath, SideConnection::Mode::ReadOnly);
        requireBookTables(book->db());
        return book;
    } catch (const StoreError&) {
        return nullptr;
    }
}

// Brings the copy up to date as an open does, then lets the side tables it lacked take what
// they keep of the book as it is.
void prepareCopy(const QString& copyPath, const QString& bookPath, const Progress& progress)
{
    QStringList madeAnew;
    {
        const SideConnection copy(copyPath, SideConnection::Mode::ReadOnly);
        madeAnew = missingSideTables(copy.db());
    }
    {
        TDM prepared(copyPath);
        prepared.setOpenProgress(progress);
        prepared.open();
    }
    const std::unique_ptr<SideConnection> current = currentBook(bookPath);
    const SideConnection copy(copyPath, SideConnection::Mode::Create);
    Transaction transaction(copy.db());
    keepSideTablesInStep(copy.db(),
                         ContactsRestored{madeAnew, current ? current->db() : QSqlDatabase()});
    transaction.commit();
}

} // namespace

namespace {

// Where the database header keeps its text encoding, a big-endian number; 1 is UTF-8.
constexpr qint64 kTextEncodingOffset = 56;

// The book's connection keeps the text encoding it began with, UTF-8, and a copy brings the
// file's header along: after a copy of a file whose header names another encoding, or none
// (a new connection reads that as UTF-8), the connection could read nothing of the book, not
// even to put it back.
void requireUtf8Header(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(kTextEncodingOffset))
        return; // no such header: SQLite's own check says what the file is
    const QByteArray field = file.read(4);
    if (field.size() == 4 && field != QByteArray("\0\0\0\1", 4))
        throw StoreError(QStringLiteral("文件头记的文本编码不是 UTF-8（%1）")
                             .arg(QString::fromLatin1(field.toHex(' '))));
}

} // namespace

void checkRestorable(const QString& path)
{
    {
        const SideConnection book(path, SideConnection::Mode::ReadOnly);
        checkRestorable(book.db());
    }
    requireUtf8Header(path);
}

RestoreSource::RestoreSource(const QString& file, const QString& bookPath, const Progress& progress)
    : m_path(m_folder.filePath(QStringLiteral("恢复.mdb")))
{
    try {
        if (!QFileInfo(file).isFile())
            throw StoreError(QStringLiteral("文件不存在"));
        if (sameFile(file, bookPath))
            throw StoreError(QStringLiteral("这就是现在的通讯录"));
        if (!m_folder.isValid())
            throw StoreError(
                QStringLiteral("无法建立临时文件夹：%1").arg(systemReason(m_folder.errorString())));
        try {
            const SideConnection copy(m_path, SideConnection::Mode::Create);
            copyInto(file, copy.db());
        } catch (const StoreError& error) {
            throw StoreError(QStringLiteral("不是完好的通讯录数据库（%1）").arg(error.message()));
        }
        checkRestorable(m_path);
        prepareCopy(m_path, bookPath, progress);
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("不能用 %1 恢复：%2").arg(file, error.message()));
    }
}

QString replaceBook(const QSqlDatabase& book, const QString& bookPath, const RestoreSource& source,
                    const std::function<void()>& afterCopy)
{
    QString before;
    try {
        before = writeBackupInto(book, backupFolder(bookPath), BackupKind::BeforeRestore);
    } catch (const StoreError& error) {
        throw StoreError(
            QStringLiteral("恢复前无法备份现在的通讯录，没有恢复。%1").arg(error.message()));
    }
    // The copy is one transaction of the book's connection: a failure leaves the book as it was.
    try {
        copyInto(source.path(), book);
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("恢复没有完成，通讯录没有改动：%1").arg(error.message()));
    }
    try {
        setRollbackJournal(book);
        if (afterCopy)
            afterCopy();
    } catch (const StoreError& error) {
        try {
            copyInto(before, book);
            setRollbackJournal(book);
        } catch (const StoreError& putBack) {
            throw StoreError(QStringLiteral("恢复没有完成：%1；恢复前的通讯录也没能放回（%2），"
                                            "它在 %3")
                                 .arg(error.message(), putBack.message(), before));
        }
        throw StoreError(
            QStringLiteral("恢复没有完成，通讯录已放回恢复前的样子：%1").arg(error.message()));
    }
    return before;
}

QString restoreBookFile(const QString& bookPath, const QString& file)
{
    const RestoreSource source(file, bookPath, {});
    if (!QFileInfo(bookPath).isFile())
        throw StoreError(QStringLiteral("无法打开数据库文件 %1：文件不存在").arg(bookPath));
    BookLock lock(bookPath, kBusyTimeoutMs);
    const BookLock::Exclusive alone(lock);
    const SideConnection book(bookPath, SideConnection::Mode::Create);
    return replaceBook(book.db(), bookPath, source, {});
}

} // namespace store
