#include "SideTables.h"

#include "DbAccess.h"
#include "NotDuplicateTable.h"
#include "ReadingsTable.h"
#include "SearchIndex.h"
#include "SortKeyTable.h"
#include "StoreError.h"
#include "SyncStateTable.h"
#include "UidTable.h"

#include <QRegularExpression>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace store {

namespace {

// The book's version, kept in SQLite's user_version; books from before side tables have 0.
// Raise it when a side table changes shape, and teach upgradeBook to move the old one.
constexpr int kBookVersion = 1;

// Contacts one step of a fill works on.
constexpr qint64 kFillStep = 1000;

const std::vector<std::unique_ptr<SideTable>>& sideTables()
{
    static const std::vector<std::unique_ptr<SideTable>> tables = [] {
        std::vector<std::unique_ptr<SideTable>> list;
        list.push_back(std::make_unique<ReadingsTable>());
        list.push_back(std::make_unique<SortKeyTable>());
        // Before the UID table: a deleted contact's tombstone needs its UID.
        list.push_back(std::make_unique<SyncStateTable>());
        list.push_back(std::make_unique<UidTable>());
        list.push_back(std::make_unique<SearchIndex>());
        list.push_back(std::make_unique<NotDuplicateTable>());
        return list;
    }();
    return tables;
}

int bookVersion(const QSqlDatabase& db)
{
    Statement version(db, QStringLiteral("PRAGMA user_version"));
    version.exec();
    return version.next() ? version.value(0).toInt() : 0;
}

void setBookVersion(const QSqlDatabase& db)
{
    // A pragma takes no bound value; the number is the program's own.
    execFixed(db, QStringLiteral("PRAGMA user_version = %1").arg(kBookVersion));
}

std::vector<const SideTable*> missingTables(const QSqlDatabase& db)
{
    std::vector<const SideTable*> missing;
    for (const auto& table : sideTables())
        if (!hasTable(db, table->name()))
            missing.push_back(table.get());
    return missing;
}

// The shipped schema's indexes the book lacks, as their statements: a book made before an
// index was added gets it at its next open.
QStringList missingIndexes(const QSqlDatabase& db)
{
    static const QRegularExpression indexName(QStringLiteral("^CREATE INDEX (\\S+) ON "));
    QStringList missing;
    for (const QString& statement : schemaStatements()) {
        const QRegularExpressionMatch named = indexName.match(statement);
        if (!named.hasMatch())
            continue;
        Statement query(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' "
                                           "AND name = ?"));
        query.bind(named.captured(1)).exec();
        if (!query.next())
            missing << statement;
    }
    return missing;
}

qint64 contactCount(const QSqlDatabase& db)
{
    Statement count(db, QStringLiteral("SELECT count(*) FROM 通讯录表"));
    count.exec();
    return count.next() ? count.value(0).toLongLong() : 0;
}

// The id a step ends at: that of the thousandth contact after the given id, or of the last
// one; none when no contact follows.
std::optional<qint64> stepEnd(const QSqlDatabase& db, qint64 after)
{
    Statement end(db,
                  QStringLiteral("SELECT max(联系人ID) FROM (SELECT 联系人ID FROM 通讯录表 WHERE "
                                 "联系人ID > ? ORDER BY 联系人ID LIMIT ?)"));
    end.bind(after).bind(kFillStep).exec();
    if (!end.next() || end.value(0).isNull())
        return std::nullopt;
    return end.value(0).toLongLong();
}

} // namespace

bool hasTable(const QSqlDatabase& db, const QString& name)
{
    Statement query(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = ?"));
    query.bind(name).exec();
    return query.next();
}

void readySideTablesFor(const QSqlDatabase& db, const ContactChange& change)
{
    for (const auto& table : sideTables())
        table->prepare(db, change);
}

void keepSideTablesInStep(const QSqlDatabase& db, const ContactChange& change)
{
    for (const auto& table : sideTables())
        table->follow(db, change);
}

void keepSideTablesInStep(const QSqlDatabase& db, const QList<ContactAdded>& added)
{
    for (const auto& table : sideTables())
        table->followAdded(db, added);
}

void SideTable::followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const
{
    for (const ContactAdded& contact : added)
        follow(db, contact);
}

void upgradeBook(const QSqlDatabase& db, const Progress& progress)
{
    const int version = bookVersion(db);
    if (version > kBookVersion)
        throw StoreError(
            QStringLiteral("这本通讯录来自较新版本的程序（版本 %1），本程序只能打开版本 "
                           "%2 及以前的")
                .arg(version)
                .arg(kBookVersion));
    if (version == kBookVersion && missingTables(db).empty() && missingIndexes(db).empty())
        return;
    Transaction transaction(db);
    // Another copy of the program may have done it while this one waited for the file.
    for (const QString& index : missingIndexes(db))
        execFixed(db, index);
    const std::vector<const SideTable*> missing = missingTables(db);
    for (const SideTable* table : missing)
        table->create(db);
    if (!missing.empty())
        forEachContactStep(db, progress, [&](qint64 low, qint64 high) {
            for (const SideTable* table : missing)
                table->fill(db, low, high);
        });
    setBookVersion(db);
    transaction.commit();
}

QStringList missingSideTables(const QSqlDatabase& db)
{
    QStringList names;
    for (const SideTable* table : missingTables(db))
        names << table->name();
    return names;
}

void createSideTables(const QSqlDatabase& db)
{
    for (const auto& table : sideTables())
        table->create(db);
    setBookVersion(db);
}

void forEachContactStep(const QSqlDatabase& db, const Progress& progress,
                        const std::function<void(qint64 low, qint64 high)>& work)
{
    const qint64 total = (contactCount(db) + kFillStep - 1) / kFillStep;
    qint64 done = 0;
    if (progress)
        progress(done, total);
    qint64 after = std::numeric_limits<qint64>::min();
    while (const std::optional<qint64> end = stepEnd(db, after)) {
        work(after + 1, *end);
        after = *end;
        if (progress)
            progress(++done, total);
    }
}

} // namespace store
