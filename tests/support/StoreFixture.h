#pragma once

#include "DataModule.h"
#include "QtPrinters.h"
#include "TempDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

struct ReportedFailure
{
    QString caption;
    QString text;
};

// An open store over a fresh database; reported failures are recorded, never shown.
class StoreFixture : public ::testing::Test
{
protected:
    StoreFixture()
    {
        dm.open();
        dm.setReporter([this](const QString& caption, const QString& text) {
            reports.push_back({caption, text});
        });
    }

    // Runs a statement on a second connection, as another process would, and returns
    // the first column of every row.
    QStringList sideQuery(const QString& sql, const QVariantList& values = {})
    {
        const QString name = QUuid::createUuid().toString();
        QStringList rows;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(database.path());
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

    TempDatabase database;
    TDM dm{database.path()};
    std::vector<ReportedFailure> reports;
};
