/*
 * Keeps pairs of contacts in a table of their own and reads them back as a set. A pair is one row
 * with the lower id first, so whoever looks one up must order its ids the same way. Rows vanish
 * with either contact through a trigger in the database.
 */
#include "NotDuplicateTable.h"

#include "DbAccess.h"

#include <algorithm>

namespace store {

QString NotDuplicateTable::name() const
{
    return QStringLiteral("非重复联系人表");
}

void NotDuplicateTable::create(const QSqlDatabase& db) const
{
    execFixed(db, QStringLiteral("CREATE TABLE 非重复联系人表 (联系人ID INTEGER NOT NULL, "
                                 "另一联系人ID INTEGER NOT NULL, PRIMARY KEY (联系人ID, "
                                 "另一联系人ID)) WITHOUT ROWID"));
    // The primary key leads with 联系人ID; without this index the trigger would scan the table to
    // find the id in the second column.
    execFixed(db, QStringLiteral("CREATE INDEX 非重复联系人表_另一联系人ID ON 非重复联系人表 "
                                 "(另一联系人ID)"));
    execFixed(db, QStringLiteral("CREATE TRIGGER 非重复联系人表_随联系人删除 AFTER DELETE ON "
                                 "通讯录表 BEGIN DELETE FROM 非重复联系人表 WHERE 联系人ID = "
                                 "OLD.联系人ID OR 另一联系人ID = OLD.联系人ID; END"));
}

void NotDuplicateTable::fill(const QSqlDatabase&, qint64, qint64) const {}

void NotDuplicateTable::follow(const QSqlDatabase&, const ContactChange&) const
{
    // A deleted contact's pairs go by trigger; no other change touches a pair.
}

NotDuplicatePairs notDuplicatePairs(const QSqlDatabase& db)
{
    NotDuplicatePairs pairs;
    Statement rows(db, QStringLiteral("SELECT 联系人ID, 另一联系人ID FROM 非重复联系人表"));
    rows.exec();
    while (rows.next())
        pairs.insert({rows.value(0).toInt(), rows.value(1).toInt()});
    return pairs;
}

void addNotDuplicatePairs(const QSqlDatabase& db, QList<int> ids)
{
    // Sorted and free of repeats, the ids give i < j the lower id first and never pair an id with
    // itself: 7, 3, 7 becomes 3, 7 and the single pair (3, 7).
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Transaction transaction(db);
    // A pair already stored is skipped instead of failing the whole call.
    Statement insert(db, QStringLiteral("INSERT OR IGNORE INTO 非重复联系人表 (联系人ID, "
                                        "另一联系人ID) VALUES (?, ?)"));
    for (qsizetype i = 0; i < ids.size(); ++i)
        for (qsizetype j = i + 1; j < ids.size(); ++j) {
            insert.bind(ids.at(i)).bind(ids.at(j));
            insert.exec();
        }
    transaction.commit();
}

} // namespace store
