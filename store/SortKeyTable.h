#pragma once

#include "SideTables.h"

#include <QSqlDatabase>
#include <QString>

// The name sort keys of the contacts, kept in 排序表 beside 通讯录表: one row per contact, made
// from the value of the first field of the display order whenever it is written, so that a
// page in name order is read along an index. Deleting a contact deletes its key by trigger,
// also when another program deletes it. All functions raise StoreError.
namespace store {

class SortKeyTable final : public SideTable
{
public:
    QString name() const override;
    void create(const QSqlDatabase& db) const override;
    void fill(const QSqlDatabase& db, qint64 low, qint64 high) const override;
    // Every key is made anew when another field leads or the leading one is retyped.
    void follow(const QSqlDatabase& db, const ContactChange& change) const override;
    // The first field is looked up once for all the contacts.
    void followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const override;
};

} // namespace store
