#pragma once

#include "SideTables.h"
#include "SqliteExtras.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

// The pinyin readings of the contacts' Chinese values, kept in 拼音表 beside 通讯录表: one
// row per contact and field whose value has any, worked out whenever a value is written so
// that a search only compares. Deleting a contact deletes its readings by trigger, also
// when another program deletes it. All functions raise StoreError.
namespace store {

class ReadingsTable final : public SideTable
{
public:
    QString name() const override;
    void create(const QSqlDatabase& db) const override;
    void fill(const QSqlDatabase& db, qint64 low, qint64 high) const override;
    // Only the values whose readings changed touch the table; a field's rename or retype
    // moves its readings, and works them out afresh only when the values' text can change.
    void follow(const QSqlDatabase& db, const ContactChange& change) const override;
    // The rows of all the contacts by one statement, in the table's key order.
    void followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const override;
};

// The contacts whose value of the field has readings that the text spells.
std::shared_ptr<const FoundIds> contactsSpelling(const QSqlDatabase& db, const QString& fieldName,
                                                 const QString& text);

} // namespace store
