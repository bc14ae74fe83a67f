#include "DbAccess.h"

#include "PasswordHash.h"
#include "SqliteExtras.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

namespace store {

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString errorText(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

Statement::Statement(const QSqlDatabase& db, const QString& sql) : m_query(db)
{
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        throw StoreError(errorText(m_query));
}

Statement::~Statement()
{
    m_query.finish();
}

Statement& Statement::bind(const QVariant& value)
{
    m_query.addBindValue(value);
    return *this;
}

void Statement::exec()
{
    if (!m_query.exec())
        throw StoreError(errorText(m_query));
}

void execFixed(const QSqlDatabase& db, const QString& sql)
{
    Statement(db, sql).exec();
}

Transaction::Transaction(const QSqlDatabase& db) : m_db(db), m_nested(inTransaction(db))
{
    execFixed(m_db, m_nested ? QStringLiteral("SAVEPOINT qinghe_nested")
                             : QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    QSqlQuery rollback(m_db);
    if (!m_nested) {
        rollback.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    rollback.exec(QStringLiteral("ROLLBACK TO qinghe_nested"));
    rollback.exec(QStringLiteral("RELEASE qinghe_nested"));
}

void Transaction::commit()
{
    execFixed(m_db, m_nested ? QStringLiteral("RELEASE qinghe_nested") : QStringLiteral("COMMIT"));
    m_open = false;
}

ReadSnapshot::ReadSnapshot(const QSqlDatabase& db) : m_db(db)
{
    execFixed(m_db, QStringLiteral("BEGIN"));
}

ReadSnapshot::~ReadSnapshot()
{
    QSqlQuery end(m_db);
    end.exec(QStringLiteral("COMMIT"));
}

namespace {

QStringList schemaStatements()
{
    QFile file(QStringLiteral(":/store/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("数据库结构文件缺失"));
    QStringList statements;
    const QString text = QString::fromUtf8(file.readAll());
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

} // namespace

void createDatabaseFile(const QString& path, const QString& userName, const QString& password,
                        int iterations)
{
    if (QFileInfo::exists(path))
        throw StoreError(QStringLiteral("数据库文件已存在，不会覆盖：%1").arg(path));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw StoreError(QStringLiteral("无法建立文件夹：%1").arg(QFileInfo(path).absolutePath()));

    const QString connection = QUuid::createUuid().toString();
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        try {
            if (!db.open())
                throw StoreError(db.lastError().text());
            Transaction transaction(db);
            for (const QString& statement : schemaStatements())
                execFixed(db, statement);
            Statement insert(db, QStringLiteral("INSERT INTO 用户表 (用户名, 用户密码) VALUES (?, ?)"));
            insert.bind(userName).bind(hashPassword(password, iterations)).exec();
            transaction.commit();
        } catch (const StoreError& error) {
            failure = error.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isNull()) {
        QFile::remove(path);
        throw StoreError(failure);
    }
}

} // namespace store
