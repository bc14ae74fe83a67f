#pragma once

#include "ContactFilter.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <vector>

// Pages of contacts in name order, read along the index of 排序表.
namespace store {

// Where the last page in name order began and ended, so that the next or the previous one
// is read on from there instead of counting all the rows before it.
struct NamePageMark
{
    QString where;
    QVariantList values;
    qint64 dataVersion = -1;
    qint64 changesMade = -1;
    int page = 0;
    int pageSize = 0;
    QString firstKey;
    qint64 firstId = 0;
    QString lastKey;
    qint64 lastId = 0;
};

struct NamePageRequest
{
    const ContactFilter& filter;
    int page; // 1-based
    int pageSize;
    qint64 first; // the page holds the places first+1 to last in name order
    qint64 last;
    qint64 count; // of all the filter's contacts
};

// The ids of the page's contacts in name order; the mark is moved to the page. Raises
// StoreError.
std::vector<qint64> namePageIds(const QSqlDatabase& db, const NamePageRequest& request,
                                NamePageMark& mark);

// How many of the filter's contacts sort before the key. Raises StoreError.
qint64 countSortedBefore(const QSqlDatabase& db, const ContactFilter& filter, const QString& key);

} // namespace store
