#include "SortKeyTable.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "SortKey.h"

#include <optional>

namespace store {

namespace {

void storeKey(const QSqlDatabase& db, qint64 friendId, const QString& name)
{
    // Not OR REPLACE: its statement journal makes the search index write out, at every contact,
    // the tokens it keeps in memory until the commit.
    Statement(db, QStringLiteral("INSERT INTO 排序表 (联系人ID, 排序键) VALUES (?, ?) ON CONFLICT "
                                 "(联系人ID) DO UPDATE SET 排序键 = excluded.排序键"))
        .bind(friendId)
        .bind(nameSortKey(name))
        .exec();
}

// The key of the written value of the first field; a new contact without one gets the key
// of an empty name.
void followWrite(const QSqlDatabase& db, const QString& first, qint64 friendId,
                 const QList<WrittenValue>& values, bool newContact)
{
    for (const WrittenValue& value : values)
        if (sameIdentifier(value.column, first))
            return storeKey(db, friendId, value.text);
    if (newContact)
        storeKey(db, friendId, QString());
}

void remakeKeys(const QSqlDatabase& db, const SortKeyTable& table)
{
    execFixed(db, QStringLiteral("DELETE FROM 排序表"));
    forEachContactStep(db, {}, [&](qint64 low, qint64 high) { table.fill(db, low, high); });
}

} // namespace

QString SortKeyTable::name() const
{
    return QStringLiteral("排序表");
}

void SortKeyTable::create(const QSqlDatabase& db) const
{
    execFixed(db, QStringLiteral("CREATE TABLE 排序表 (联系人ID INTEGER PRIMARY KEY, 排序键 TEXT "
                                 "NOT NULL)"));
    // Pages in name order are read along this index, from a key on, never by counting rows.
    execFixed(db, QStringLiteral("CREATE INDEX 排序表_排序键 ON 排序表 (排序键, 联系人ID)"));
    execFixed(db, QStringLiteral("CREATE TRIGGER 排序表_随联系人删除 AFTER DELETE ON 通讯录表 "
                                 "BEGIN DELETE FROM 排序表 WHERE 联系人ID = OLD.联系人ID; END"));
}

void SortKeyTable::fill(const QSqlDatabase& db, qint64 low, qint64 high) const
{
    const QString first = firstCatalogueField(db);
    const std::optional<Column> column =
        first.isEmpty() ? std::nullopt : std::optional(findColumn(contactColumns(db), first));
    Statement names(db, QStringLiteral("SELECT 联系人ID, %1 FROM 通讯录表 WHERE 联系人ID BETWEEN ? "
                                       "AND ?")
                            .arg(column ? quoteIdentifier(column->name) : QStringLiteral("NULL")));
    names.bind(low).bind(high).exec();
    while (names.next())
        storeKey(db, names.value(0).toLongLong(),
                 column ? valueText(names.value(1), column->kind.typeCode) : QString());
}

void SortKeyTable::follow(const QSqlDatabase& db, const ContactChange& change) const
{
    // A deleted contact's key goes by trigger.
    std::visit(Overloaded{
                   [&](const ContactAdded& added) { followAdded(db, {added}); },
                   [&](const ContactEdited& edited) {
                       followWrite(db, firstCatalogueField(db), edited.friendId, edited.values,
                                   false);
                   },
                   [&](const FieldRetyped& retyped) {
                       if (sameIdentifier(retyped.newName, firstCatalogueField(db)))
                           remakeKeys(db, *this);
                   },
                   // Dropping a column rewrites the whole table anyway.
                   [&](const FieldDeleted&) { remakeKeys(db, *this); },
                   [&](const FieldsReordered& reordered) {
                       if (firstCatalogueField(db) != reordered.leadingBefore)
                           remakeKeys(db, *this);
                   },
                   [](const auto&) {},
               },
               change);
}

void SortKeyTable::followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const
{
    const QString first = firstCatalogueField(db);
    for (const ContactAdded& contact : added)
        followWrite(db, first, contact.friendId, contact.values, true);
}

} // namespace store
