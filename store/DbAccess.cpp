/*
 * Runs SQL through prepared statements and turns database failures into StoreError. A Statement
 * takes its query from the cache registered under the connection's name, or has one prepared if
 * there is none, and gives it back when destroyed. Transaction and ReadSnapshot put a begin and an
 * end around several statements, with destructors that end whatever is still open. Creating a
 * database file builds on these, over a connection of its own.
 */
#include "DbAccess.h"

#include "PasswordHash.h"
#include "SideTables.h"
#include "SqliteExtras.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace store {

// Every field of every page load passes here: one allocation per name.
QString quoteIdentifier(const QString& name)
{
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += u'"';
    for (const QChar c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == u'"')
            quoted += u'"';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString errorText(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

namespace {

// Enough for the statements a page load, a search and an edit run over and over; one-off
// schema changes pass through.
constexpr qsizetype kKeptStatements = 32;

QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    // Rows can only be walked with next(), which spares Qt from keeping the ones already read.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw StoreError(errorText(query));
    return query;
}

QHash<QString, StatementCache*>& cachesByConnection()
{
    static QHash<QString, StatementCache*> caches;
    return caches;
}

} // namespace

StatementCache::StatementCache(QString connectionName)
    : m_connection(std::move(connectionName)), m_idle(kKeptStatements)
{
    cachesByConnection().insert(m_connection, this);
}

StatementCache::~StatementCache()
{
    cachesByConnection().remove(m_connection);
}

// Null when the connection has no cache; Statement then prepares its own query and drops it after
// use.
StatementCache* StatementCache::of(const QSqlDatabase& db)
{
    const auto& caches = cachesByConnection();
    return caches.isEmpty() ? nullptr : caches.value(db.connectionName());
}

QSqlQuery StatementCache::take(const QSqlDatabase& db, const QString& sql)
{
    // Taking removes the entry, so a second Statement with the same text, alive at the same time,
    // gets a query of its own instead of sharing a cursor.
    const std::unique_ptr<QSqlQuery> kept(m_idle.take(sql));
    return kept ? std::move(*kept) : prepared(db, sql);
}

void StatementCache::keep(const QString& sql, QSqlQuery query)
{
    // Each entry has QCache's default cost of 1, so the limit is a number of statements. An entry
    // already there under the same text is replaced and deleted.
    m_idle.insert(sql, new QSqlQuery(std::move(query))); // the cache owns it from here
}

Statement::Statement(const QSqlDatabase& db, const QString& sql)
    : m_cache(StatementCache::of(db)), m_sql(sql),
      m_query(m_cache ? m_cache->take(db, sql) : prepared(db, sql))
{
}

Statement::~Statement()
{
    // Finishing comes before the query is handed over, or an idle statement in the cache could go
    // on holding its read lock.
    m_query.finish();
    if (m_cache)
        m_cache->keep(m_sql, std::move(m_query));
}

Statement& Statement::bind(const QVariant& value)
{
    m_query.bindValue(m_nextValue++, value);
    return *this;
}

void Statement::exec()
{
    // Reset before running, so the next bind() starts at the first placeholder even if this run
    // throws.
    m_nextValue = 0;
    if (!m_query.exec())
        throw StoreError(errorText(m_query));
}

void execFixed(const QSqlDatabase& db, const QString& sql)
{
    Statement(db, sql).exec();
}

qint64 dataVersion(const QSqlDatabase& db)
{
    Statement version(db, QStringLiteral("PRAGMA data_version"));
    version.exec();
    return version.next() ? version.value(0).toLongLong() : -1;
}

// If the begin fails, the constructor throws and the destructor never runs, so no rollback is sent
// for a transaction that was not opened.
Transaction::Transaction(const QSqlDatabase& db) : m_db(db), m_nested(inTransaction(db))
{
    execFixed(m_db, m_nested ? QStringLiteral("SAVEPOINT qinghe_nested")
                             : QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // A plain query rather than Statement, because its exec() reports failure by return value and
    // a destructor must not throw.
    QSqlQuery rollback(m_db);
    if (!m_nested) {
        rollback.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    // ROLLBACK TO undoes the writes but leaves the savepoint on the stack; RELEASE takes it off,
    // and the outer transaction carries on.
    rollback.exec(QStringLiteral("ROLLBACK TO qinghe_nested"));
    rollback.exec(QStringLiteral("RELEASE qinghe_nested"));
}

void Transaction::commit()
{
    execFixed(m_db, m_nested ? QStringLiteral("RELEASE qinghe_nested") : QStringLiteral("COMMIT"));
    // Reached only when the statement succeeded; after a failed COMMIT the destructor still rolls
    // back.
    m_open = false;
}

// The closing statement is prepared before BEGIN, so a failure to prepare it cannot leave a
// transaction open.
ReadSnapshot::ReadSnapshot(const QSqlDatabase& db) : m_end(db, QStringLiteral("COMMIT"))
{
    execFixed(db, QStringLiteral("BEGIN"));
}

// Ending a read changes nothing, so a failure here has nothing to report.
ReadSnapshot::~ReadSnapshot()
{
    m_end.query().exec();
}

QStringList schemaStatements()
{
    QFile file(QStringLiteral(":/store/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("数据库结构文件缺失"));
    QStringList statements;
    const QString text = QString::fromUtf8(file.readAll());
    // A statement ends at a semicolon with nothing but blanks before the line break; one in the
    // middle of a line does not split. A trigger body with such line ends would be cut apart.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral(";\\s*\\n")))) {
        QStringList lines;
        for (const QString& line : part.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                lines << line;
        const QString statement = lines.join(QLatin1Char('\n')).trimmed();
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

void createDatabaseFile(const QString& path, const QString& userName, const QString& password,
                        int iterations)
{
    if (QFileInfo::exists(path))
        throw StoreError(QStringLiteral("数据库文件已存在，不会覆盖：%1").arg(path));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw StoreError(QStringLiteral("无法建立文件夹：%1").arg(QFileInfo(path).absolutePath()));

    // A fresh name keeps this connection apart from those already open.
    const QString connection = QUuid::createUuid().toString();
    QString failure;
    {
        // The handle lives in this block because removeDatabase() requires that no copy of it
        // remains; the error text is therefore carried out and thrown afterwards.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        try {
            if (!db.open())
                throw StoreError(db.lastError().text());
            Transaction transaction(db);
            for (const QString& statement : schemaStatements())
                execFixed(db, statement);
            createSideTables(db);
            Statement insert(db,
                             QStringLiteral("INSERT INTO 用户表 (用户名, 用户密码) VALUES (?, ?)"));
            insert.bind(userName).bind(hashPassword(password, iterations)).exec();
            transaction.commit();
        } catch (const StoreError& error) {
            failure = error.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isNull()) {
        // Deleted once the connection is gone, since Windows does not remove an open file. A
        // leftover would make the next attempt stop at the existence check.
        QFile::remove(path);
        throw StoreError(failure);
    }
}

} // namespace store
