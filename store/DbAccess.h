#pragma once

#include "PasswordHash.h"

#include <QCache>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// The statement helpers every store operation goes through. Failures raise StoreError.
namespace store {

// Identifiers from outside (field names) in SQLite's double-quoted form.
QString quoteIdentifier(const QString& name);

class StatementCache;

// Short-lived wrapper around one prepared statement; finished when it goes out of scope
// so no read keeps a lock. On a connection with a StatementCache the statement is prepared
// once and taken from the cache again next time.
class Statement
{
public:
    Statement(const QSqlDatabase& db, const QString& sql);
    ~Statement();
    Q_DISABLE_COPY_MOVE(Statement)

    Statement& bind(const QVariant& value);
    void exec();
    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }
    QSqlQuery& query() { return m_query; }

private:
    StatementCache* m_cache;
    QString m_sql;
    QSqlQuery m_query;
    // Values go by position from the first for every run, so nothing of an earlier use of a
    // kept statement stays bound.
    int m_nextValue = 0;
};

// The prepared statements of one connection, kept between uses while the cache exists:
// compiling a statement costs more than running it, and the store runs the same few for
// every page load. SQLite compiles a kept statement again by itself after a schema change.
// Clear it before the connection closes. One thread, like the connection.
class StatementCache
{
public:
    explicit StatementCache(QString connectionName);
    ~StatementCache();
    Q_DISABLE_COPY_MOVE(StatementCache)

    void clear() { m_idle.clear(); }

private:
    friend class Statement;
    static StatementCache* of(const QSqlDatabase& db);
    // The kept statement of that text, else one prepared now.
    QSqlQuery take(const QSqlDatabase& db, const QString& sql);
    void keep(const QString& sql, QSqlQuery query);

    QString m_connection;
    // The least recently used statement goes first: the few an import runs for every contact
    // stay, the one-off ones (a new column, a field's lookup) make room.
    QCache<QString, QSqlQuery> m_idle;
};

// Runs a statement without outside values.
void execFixed(const QSqlDatabase& db, const QString& sql);

// SQLite's data version: it moves when another connection commits a change to the file.
qint64 dataVersion(const QSqlDatabase& db);

// BEGIN IMMEDIATE, rolled back unless committed: a deferred transaction that later wants
// to write fails at once while another copy of the program holds the file. Inside a
// transaction already begun it is a savepoint, so an operation with its own transaction can
// be part of a larger one (an import) and still undo only its own writes on failure.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Q_DISABLE_COPY_MOVE(Transaction)

    void commit();

private:
    QSqlDatabase m_db;
    bool m_nested = false;
    bool m_open = true;
};

// A read of several statements from one snapshot of the file, so another copy of the program
// writing in between cannot make them disagree; one shared lock also serves every statement.
class ReadSnapshot
{
public:
    explicit ReadSnapshot(const QSqlDatabase& db);
    ~ReadSnapshot();
    Q_DISABLE_COPY_MOVE(ReadSnapshot)

private:
    Statement m_end;
};

// The reason a failed query gives, in the database's own words.
QString errorText(const QSqlQuery& query);

// The statements of the shipped schema, in their order.
QStringList schemaStatements();

// Makes a new database file from the shipped schema with its first user row, the password
// stored as hashPassword() makes it. Refuses an existing file.
void createDatabaseFile(const QString& path, const QString& userName, const QString& password,
                        int iterations = kPasswordIterations);

} // namespace store
