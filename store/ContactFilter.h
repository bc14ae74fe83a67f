#pragma once

#include "DbAccess.h"
#include "Person.h"
#include "SqliteExtras.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

// Which contacts a read looks at: a search condition and a contact category, either or both
// or neither.
namespace store {

struct ContactFilter
{
    QString where; // empty for every contact
    QVariantList values;
    // The contacts the search condition found, which the statements look up while the
    // filter lives; null without a condition.
    std::shared_ptr<const FoundIds> matches;
    bool byCategory = false;
};

// The condition is answered by the search index; with pinyin on, a term of Latin letters also
// finds the values whose readings it spells.
// Raises StoreError for a search term on a field the table has not got, or a link word that
// is neither AND nor OR.
ContactFilter contactFilter(const QSqlDatabase& db, const QList<TSearchTerm>& condition,
                            int friendTypeId, PinyinSearch pinyin);

// Only the contacts of those ids, sorted and each once.
ContactFilter contactsWithIds(std::vector<qint64> ids);

// " WHERE …" for a filter with tests, else empty text.
QString whereClause(const ContactFilter& filter);

void bindAll(Statement& statement, const QVariantList& values);

} // namespace store
