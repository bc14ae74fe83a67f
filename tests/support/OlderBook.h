#pragma once

#include "DataModule.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Books as other programs and earlier versions leave them: written on a connection of their
// own, past the store and its side tables.
namespace older_book {

// Runs a statement on the book at path and returns the first column of every row.
inline QStringList query(const QString& path, const QString& sql, const QVariantList& values = {})
{
    const QString name = QUuid::createUuid().toString();
    QStringList rows;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(path);
        EXPECT_TRUE(other.open());
        QSqlQuery query(other);
        EXPECT_TRUE(query.prepare(sql));
        for (const QVariant& value : values)
            query.addBindValue(value);
        EXPECT_TRUE(query.exec()) << sql.toStdString();
        while (query.next())
            rows << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The book as a version from before these side tables left it: each table gone with the
// trigger that follows deletions, and the book's version 0.
inline void dropSideTables(const QString& path, const QStringList& tables)
{
    for (const QString& table : tables) {
        query(path, QStringLiteral("DROP TRIGGER IF EXISTS \"%1_随联系人删除\"").arg(table));
        query(path, QStringLiteral("DROP TABLE \"%1\"").arg(table));
    }
    query(path, QStringLiteral("PRAGMA user_version = 0"));
}

// Adds contacts of the category with the same 姓名, as an earlier version wrote them.
inline void addContacts(const QString& path, int count, const QString& name, int friendTypeId)
{
    query(path,
          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                         "i < ?) INSERT INTO 通讯录表 (类别ID, 姓名) SELECT ?, ? FROM n"),
          {count, friendTypeId, name});
}

// A store opened on the book, the steps its upgrade told recorded as (done, total).
struct Reopened
{
    explicit Reopened(const QString& path) : dm(path)
    {
        dm.setOpenProgress([this](qint64 done, qint64 total) { steps.emplace_back(done, total); });
        dm.open();
    }

    TDM dm;
    std::vector<std::pair<qint64, qint64>> steps;
};

} // namespace older_book
