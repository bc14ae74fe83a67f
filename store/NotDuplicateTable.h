#pragma once

#include "Duplicates.h"
#include "SideTables.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The pairs of contacts the user said are no duplicates, kept in 非重复联系人表 beside
// 通讯录表, the lower id first. A deleted contact's pairs go by trigger, also when another
// program deletes it. All functions raise StoreError.
namespace store {

class NotDuplicateTable final : public SideTable
{
public:
    QString name() const override;
    void create(const QSqlDatabase& db) const override;
    // No contact of a book without the table has a pair yet.
    void fill(const QSqlDatabase& db, qint64 low, qint64 high) const override;
    void follow(const QSqlDatabase& db, const ContactChange& change) const override;
};

NotDuplicatePairs notDuplicatePairs(const QSqlDatabase& db);
// Every pair of the ids becomes a not-duplicate pair.
void addNotDuplicatePairs(const QSqlDatabase& db, QList<int> ids);

} // namespace store
