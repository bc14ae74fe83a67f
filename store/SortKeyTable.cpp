#include "SortKeyTable.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "SortKey.h"

namespace store {

namespace {

bool hasSortKeyTable(const QSqlDatabase& db)
{
    Statement query(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = '排序表'"));
    query.exec();
    return query.next();
}

void createSortKeyTable(const QSqlDatabase& db)
{
    execFixed(db, QStringLiteral("CREATE TABLE 排序表 (联系人ID INTEGER PRIMARY KEY, 排序键 TEXT "
                                 "NOT NULL)"));
    // Pages in name order are read along this index, from a key on, never by counting rows.
    execFixed(db, QStringLiteral("CREATE INDEX 排序表_排序键 ON 排序表 (排序键, 联系人ID)"));
    execFixed(db, QStringLiteral("CREATE TRIGGER 排序表_随联系人删除 AFTER DELETE ON 通讯录表 "
                                 "BEGIN DELETE FROM 排序表 WHERE 联系人ID = OLD.联系人ID; END"));
}

void storeKey(const QSqlDatabase& db, qint64 friendId, const QString& name)
{
    Statement(db, QStringLiteral("INSERT OR REPLACE INTO 排序表 (联系人ID, 排序键) VALUES (?, ?)"))
        .bind(friendId)
        .bind(nameSortKey(name))
        .exec();
}

void fillSortKeys(const QSqlDatabase& db)
{
    const QString first = firstCatalogueField(db);
    if (first.isEmpty()) {
        Statement(db, QStringLiteral("INSERT INTO 排序表 (联系人ID, 排序键) SELECT 联系人ID, ? "
                                     "FROM 通讯录表"))
            .bind(nameSortKey(QString()))
            .exec();
        return;
    }
    const Column& column = findColumn(contactColumns(db), first);
    Statement names(
        db, QStringLiteral("SELECT 联系人ID, %1 FROM 通讯录表").arg(quoteIdentifier(column.name)));
    names.exec();
    while (names.next())
        storeKey(db, names.value(0).toLongLong(), valueText(names.value(1), column.kind.typeCode));
}

} // namespace

void ensureSortKeyTable(const QSqlDatabase& db)
{
    if (hasSortKeyTable(db))
        return;
    Transaction transaction(db);
    // Another copy of the program may have made it while this one waited for the file.
    if (!hasSortKeyTable(db)) {
        createSortKeyTable(db);
        fillSortKeys(db);
    }
    transaction.commit();
}

void writeSortKey(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values,
                  bool newContact)
{
    const QString first = firstCatalogueField(db);
    for (const WrittenValue& value : values)
        if (sameIdentifier(value.column, first))
            return storeKey(db, friendId, value.text);
    if (newContact)
        storeKey(db, friendId, QString());
}

FirstFieldWatch::FirstFieldWatch(const QSqlDatabase& db)
    : m_db(db), m_first(firstCatalogueField(db))
{
}

void FirstFieldWatch::keysFollow(const QString& rewrittenField)
{
    const bool rewritten = !m_first.isEmpty() && sameIdentifier(rewrittenField, m_first);
    if (!rewritten && firstCatalogueField(m_db) == m_first)
        return;
    execFixed(m_db, QStringLiteral("DELETE FROM 排序表"));
    fillSortKeys(m_db);
}

} // namespace store
