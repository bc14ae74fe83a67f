/*
 * Finds contacts that may be the same person and reads chosen contacts in full. For the search,
 * the requested fields are narrowed to those the book has, the values of these fields are
 * collected for each contact, and the groups are formed from them together with the pairs the user
 * has marked as not duplicates. The same marks are written here, so they count in the next search.
 */
#include "DataModule.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "NotDuplicateTable.h"
#include "StoreError.h"

namespace {

using store::DuplicateField;

// The compared fields the book has, with the kinds their values are read as.
QList<std::pair<DuplicateField, int>> presentFields(const QSqlDatabase& db,
                                                    const QList<DuplicateField>& fields)
{
    // The result follows the order of the requested fields but carries the book's own spelling of
    // each name. A field the book lacks is dropped: of three requested with one missing, two
    // remain.
    const QList<store::Column> columns = store::contactColumns(db);
    QList<std::pair<DuplicateField, int>> present;
    for (const DuplicateField& field : fields)
        for (const store::Column& column : columns)
            if (!store::isFixedColumn(column.name) &&
                store::sameIdentifier(column.name, field.name))
                present.append({{column.name, field.role}, column.kind.typeCode});
    return present;
}

std::vector<store::ContactKeys> contactKeys(const QSqlDatabase& db,
                                            const QList<std::pair<DuplicateField, int>>& fields)
{
    QStringList selected = {store::kContactId, store::kContactCategory};
    for (const auto& [field, type] : fields)
        selected << store::quoteIdentifier(field.name);
    store::Statement rows(db, QStringLiteral("SELECT %1 FROM 通讯录表 ORDER BY 联系人ID")
                                  .arg(selected.join(QStringLiteral(", "))));
    // Has to be set before exec to take effect; the rows are read once in order, so Qt need not
    // cache them.
    rows.query().setForwardOnly(true);
    rows.exec();
    std::vector<store::ContactKeys> contacts;
    while (rows.next()) {
        store::ContactKeys& contact = contacts.emplace_back();
        contact.id = rows.value(0).toInt();
        contact.category = rows.value(1).toInt();
        for (int i = 0; i < fields.size(); ++i) {
            // The id and category come first in the SELECT, so field i stands in column i + 2. A
            // NULL adds no key.
            const QVariant value = rows.value(i + 2);
            if (!value.isNull())
                store::addKey(contact, fields.at(i).first.role,
                              store::valueText(value, fields.at(i).second));
        }
    }
    return contacts;
}

} // namespace

QList<store::DuplicateGroup> TDM::FindDuplicates(const QList<DuplicateField>& fields)
{
    // Holds one state of the book for both reads, so the values and the marked pairs belong
    // together.
    const store::ReadSnapshot snapshot(db());
    return store::duplicateGroups(ComparedValues(fields), store::notDuplicatePairs(db()));
}

std::vector<store::ContactKeys> TDM::ComparedValues(const QList<DuplicateField>& fields)
{
    const auto present = presentFields(db(), fields);
    // With no field left to compare, the result is empty even when the book has contacts.
    if (present.isEmpty())
        return {};
    return contactKeys(db(), present);
}

bool TDM::NotDuplicates(const QList<int>& ids)
{
    try {
        store::addNotDuplicatePairs(db(), ids);
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("没有记下“不是重复”，原因："), error.message());
        return false;
    }
}

std::vector<TPerson> TDM::GetFriends(const QList<int>& ids)
{
    const store::ReadSnapshot snapshot(db());
    return readFriends(ids);
}

// Opens no snapshot itself: GetFriends holds one around it, and ModifyFriend calls it inside its
// transaction to see the values just written.
std::vector<TPerson> TDM::readFriends(const QList<int>& ids)
{
    const QStringList fields = store::catalogueFields(db(), 0);
    const QList<store::Column> columns = store::contactColumns(db());
    QStringList selected = {store::kContactId, store::kContactCategory};
    QList<int> types;
    for (const QString& field : fields) {
        selected << store::quoteIdentifier(field);
        types << store::findColumn(columns, field).kind.typeCode;
    }
    std::vector<TPerson> persons;
    store::Statement row(db(), QStringLiteral("SELECT %1 FROM 通讯录表 WHERE 联系人ID = ?")
                                   .arg(selected.join(QStringLiteral(", "))));
    // One statement is bound anew for each id, so the result follows the order of ids. An id
    // without a row is skipped: 7, 3, 9 with 3 deleted gives two persons, so match them by
    // FriendId, not by position.
    for (const int id : ids) {
        row.bind(id).exec();
        if (!row.next())
            continue;
        TPerson& person = persons.emplace_back();
        person.FieldNames = fields;
        person.FriendId = row.value(0).toInt();
        person.FriendTypeId = row.value(1).toInt();
        for (int i = 0; i < types.size(); ++i)
            person.Values << store::valueText(row.value(i + 2), types.at(i));
    }
    return persons;
}
