#pragma once

#include "ReadingsTable.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The name sort keys of the contacts, kept in 排序表 beside 通讯录表: one row per contact, made
// from the value of the first field of the display order whenever it is written, so that a
// page in name order is read along an index. Deleting a contact deletes its key by trigger.
// All functions raise StoreError.
namespace store {

inline const QString kSortKeyTable = QStringLiteral("排序表");

// Makes 排序表 in a book from before name order and fills it; nothing when it is there.
void ensureSortKeyTable(const QSqlDatabase& db);

// After a contact write: its key from the written value of the first field. A new contact
// whose first field was not written gets the key of an empty name.
void writeSortKey(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values,
                  bool newContact);

// Watches a change of the field catalogue: the keys are made anew when another field leads
// afterwards (an order change, a rename, a deletion) or the leading field's values were
// rewritten (a retype).
class FirstFieldWatch
{
public:
    explicit FirstFieldWatch(const QSqlDatabase& db);
    void keysFollow(const QString& rewrittenField = QString());

private:
    QSqlDatabase m_db;
    QString m_first;
};

} // namespace store
