/*
 * Returns one page of contact ids ordered by 排序键, then 联系人ID, and keeps the page's first and last
 * keys in a mark the caller holds. A request for the marked page or a neighbour seeks from those
 * keys; any other page is found by OFFSET from the nearer end. Both ways share one query builder,
 * which hands rows back ascending whichever way it read them. The mark serves only while filter,
 * page size and both change counters are the same.
 */
#include "NamePage.h"

#include "DbAccess.h"
#include "SqliteExtras.h"

#include <algorithm>

namespace store {

namespace {

struct SortedRow
{
    // Keys may repeat; the id then decides the order, so a mark needs both to say where a page
    // ends.
    QString key;
    qint64 id;
};

// The filter's test on 排序表's rows; empty text for every contact.
QString filterTest(const ContactFilter& filter)
{
    // The condition stays inside the subquery, so its column names resolve against 通讯录表 first.
    return filter.where.isEmpty()
               ? QString()
               : QStringLiteral("联系人ID IN (SELECT 联系人ID FROM 通讯录表 WHERE %1)")
                     .arg(filter.where);
}

// The sorted rows after the tests, in the given direction, LIMIT and OFFSET bound last.
std::vector<SortedRow> sortedRows(const QSqlDatabase& db, QStringList tests, QVariantList values,
                                  const ContactFilter& filter, bool ascending, qint64 limit,
                                  qint64 offset)
{
    // Placeholders are bound by position, so values join in the order of their tests: key test,
    // filter, then LIMIT and OFFSET.
    if (!filter.where.isEmpty()) {
        tests << filterTest(filter);
        values << filter.values;
    }
    // Both sort columns take the same direction; otherwise a backward read would not mirror the
    // forward order among equal keys.
    const QString direction = ascending ? QStringLiteral("") : QStringLiteral(" DESC");
    Statement query(db, QStringLiteral("SELECT 排序键, 联系人ID FROM 排序表%1 ORDER BY 排序键%2, "
                                       "联系人ID%2 LIMIT ? OFFSET ?")
                            .arg(tests.isEmpty() ? QString()
                                                 : QStringLiteral(" WHERE ") +
                                                       tests.join(QStringLiteral(" AND ")),
                                 direction));
    bindAll(query, values);
    query.bind(limit).bind(offset).exec();
    std::vector<SortedRow> rows;
    while (query.next())
        rows.push_back({query.value(0).toString(), query.value(1).toLongLong()});
    // A backward read yields places 5, 4, 3, which become 3, 4, 5 here.
    if (!ascending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// A default mark has page 0 and never serves. Page sizes must agree, because page n+1 starts right
// after page n only when both are cut to the same length.
bool markServes(const NamePageMark& mark, const NamePageRequest& request, qint64 version,
                qint64 changes)
{
    return mark.page > 0 && mark.dataVersion == version && mark.changesMade == changes &&
           mark.pageSize == request.pageSize && mark.where == request.filter.where &&
           mark.values == request.filter.values && qAbs(mark.page - request.page) <= 1;
}

// From the marked page to the one next to it (or to itself again), along the index.
std::vector<SortedRow> rowsBesideMark(const QSqlDatabase& db, const NamePageRequest& request,
                                      const NamePageMark& mark)
{
    // The last page can be shorter than the page size: first 40 and last 47 ask for 7 rows.
    const qint64 rows = request.last - request.first;
    if (request.page > mark.page)
        return sortedRows(db, {QStringLiteral("(排序键, 联系人ID) > (?, ?)")},
                          {mark.lastKey, mark.lastId}, request.filter, true, rows, 0);
    // Read descending, so that LIMIT keeps the rows closest to the marked page; ascending would
    // return the start of the whole order.
    if (request.page < mark.page)
        return sortedRows(db, {QStringLiteral("(排序键, 联系人ID) < (?, ?)")},
                          {mark.firstKey, mark.firstId}, request.filter, false, rows, 0);
    return sortedRows(db, {QStringLiteral("(排序键, 联系人ID) >= (?, ?)")},
                      {mark.firstKey, mark.firstId}, request.filter, true, rows, 0);
}

// A jump: the rows are counted from whichever end of the order is nearer.
std::vector<SortedRow> rowsByPlace(const QSqlDatabase& db, const NamePageRequest& request)
{
    const qint64 rows = request.last - request.first;
    // With 100 contacts and places 80 to 90, 80 exceeds the 10 rows behind the page, so the query
    // runs backwards and skips 10 rows instead of 80.
    const bool fromStart = request.first <= request.count - request.last;
    return sortedRows(db, {}, {}, request.filter, fromStart, rows,
                      fromStart ? request.first : request.count - request.last);
}

} // namespace

std::vector<qint64> namePageIds(const QSqlDatabase& db, const NamePageRequest& request,
                                NamePageMark& mark)
{
    // Read before the rows, so a change arriving in between leaves older counters in the mark, not
    // ones newer than its keys.
    const qint64 version = dataVersion(db);
    const qint64 changes = changesMade(db);
    const std::vector<SortedRow> rows = markServes(mark, request, version, changes)
                                            ? rowsBesideMark(db, request, mark)
                                            : rowsByPlace(db, request);
    std::vector<qint64> ids;
    for (const SortedRow& row : rows)
        ids.push_back(row.id);
    // An empty page has no keys to continue from; the reset mark sends the next request by place.
    if (rows.empty()) {
        mark = {};
        return ids;
    }
    mark = {request.filter.where, request.filter.values, version,          changes,
            request.page,         request.pageSize,      rows.front().key, rows.front().id,
            rows.back().key,      rows.back().id};
    return ids;
}

qint64 countSortedBefore(const QSqlDatabase& db, const ContactFilter& filter, const QString& key)
{
    // The strict comparison leaves out contacts with the key itself, so the count is the
    // zero-based place of the first of them.
    QString sql = QStringLiteral("SELECT count(*) FROM 排序表 WHERE 排序键 < ?");
    if (!filter.where.isEmpty())
        sql += QStringLiteral(" AND ") + filterTest(filter);
    Statement count(db, sql);
    count.bind(key);
    bindAll(count, filter.values);
    count.exec();
    return count.next() ? count.value(0).toLongLong() : 0;
}

} // namespace store
