#pragma once

#include "ContactFilter.h"
#include "ContactTable.h"
#include "DataModule.h"
#include "DbAccess.h"
#include "Person.h"

#include <QList>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace store {

// A field as an export describes it.
struct FieldInfo
{
    QString name;
    ColumnKind kind;
    QString msgTypeName;
};

// Reads contacts one at a time, oldest first, with every field of the catalogue, from one
// snapshot of the file: memory stays the same however many contacts there are.
class ContactCursor
{
public:
    // Every contact of the contact category (all for id 0) that satisfies the search
    // condition (every contact for an empty one). Raises StoreError.
    ContactCursor(TDM& dm, int friendTypeId, const QList<TSearchTerm>& condition,
                  PinyinSearch pinyin);
    // Only the contacts of those ids, sorted and each once: the rest of the book is not read.
    // Raises StoreError.
    ContactCursor(TDM& dm, std::vector<qint64> ids);
    ~ContactCursor();
    Q_DISABLE_COPY_MOVE(ContactCursor)

    // The fields in display order; every contact's values follow this order.
    const QList<FieldInfo>& fields() const { return m_fields; }
    // The number of contacts the cursor goes through.
    qint64 count() const { return m_count; }

    // Fills the next contact (FieldNames, Values, FriendId) and its category's name (empty
    // for none); false after the last one.
    bool next(TPerson& person, QString& friendTypeName);
    // The UID of the contact next() filled last.
    const QString& uid() const { return m_uid; }

private:
    // The filter is made inside the snapshot, so it sees the rows the cursor reads.
    ContactCursor(TDM& dm, const std::function<ContactFilter(const QSqlDatabase&)>& filterOf);

    QList<FieldInfo> m_fields;
    QStringList m_fieldNames;
    qint64 m_count = 0;
    std::unique_ptr<ReadSnapshot> m_snapshot;
    ContactFilter m_filter; // its found ids serve the rows till the last
    std::unique_ptr<Statement> m_rows;
    QString m_uid;
};

} // namespace store
