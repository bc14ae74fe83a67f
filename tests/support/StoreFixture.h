#pragma once

#include "DataModule.h"
#include "OlderBook.h"
#include "QtPrinters.h"
#include "TempDatabase.h"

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
        return older_book::query(database.path(), sql, values);
    }

    TempDatabase database;
    TDM dm{database.path()};
    std::vector<ReportedFailure> reports;
};
