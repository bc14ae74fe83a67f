#pragma once

#include "ContactFilter.h"
#include "Person.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <vector>

// Pages of contacts in a browsing order: as entered along 联系人ID, by name along the index
// of 排序表. A page next to the one shown is read on from it instead of counting every row
// before it.
namespace store {

// Where the page shown begins and ends in its order, and the book it was read from.
struct PageMark
{
    BrowseOrder order = BrowseOrder::Entry;
    QString where;
    QVariantList values;
    ChangeMark change;
    qint64 first = -1; // the page held the places first+1 to last of its order
    qint64 last = -1;
    QVariantList firstKey; // the order's key of the page's first and last contact
    QVariantList lastKey;
};

struct PageRequest
{
    const ContactFilter& filter;
    BrowseOrder order; // newest first is entry order counted from its end
    qint64 first;      // the page holds the places first+1 to last, in ascending order
    qint64 last;
    qint64 count; // of all the filter's contacts
};

// The ids of the page's contacts in ascending order of the request's order; the mark is moved
// to the page. Raises StoreError.
std::vector<qint64> orderedPageIds(const QSqlDatabase& db, const PageRequest& request,
                                   PageMark& mark);

// How many of the filter's contacts sort before the key by name. Raises StoreError.
qint64 countSortedBefore(const QSqlDatabase& db, const ContactFilter& filter, const QString& key);

} // namespace store
