#include "OrderedPage.h"

#include "DbAccess.h"
#include "SqliteExtras.h"

#include <algorithm>
#include <optional>

namespace store {

namespace {

// The rows an order walks and the columns it sorts them by, the contact's id last.
struct OrderKeys
{
    QString table;
    QStringList columns;
    QString filterTest; // the filter's test on the table's rows, %1 its own
};

OrderKeys orderKeys(BrowseOrder order)
{
    if (order == BrowseOrder::Name)
        return {QStringLiteral("排序表"),
                {QStringLiteral("排序键"), QStringLiteral("联系人ID")},
                QStringLiteral("联系人ID IN (SELECT 联系人ID FROM 通讯录表 WHERE %1)")};
    // Entry order walks the narrow index on 联系人ID, not the rows with every field.
    return {QStringLiteral("通讯录表"), {QStringLiteral("联系人ID")}, QStringLiteral("(%1)")};
}

// The filter's test on the order's rows; empty text for every contact.
QString filterTest(const OrderKeys& keys, const ContactFilter& filter)
{
    return filter.where.isEmpty() ? QString() : keys.filterTest.arg(filter.where);
}

// "(keys) op (?, …)": the rows on one side of a key, by SQLite's row value comparison.
QString keyTest(const OrderKeys& keys, const char* op)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), keys.columns.size());
    return QStringLiteral("(%1) %2 (%3)")
        .arg(keys.columns.join(QStringLiteral(", ")), QLatin1String(op),
             marks.join(QStringLiteral(", ")));
}

using SortedRow = QVariantList; // the order's key, the contact's id last

// The sorted rows that pass the key test, in the given direction, LIMIT and OFFSET bound
// last; always returned in ascending order.
std::vector<SortedRow> sortedRows(const QSqlDatabase& db, const OrderKeys& keys,
                                  const ContactFilter& filter, const QString& keyTest,
                                  const QVariantList& key, bool ascending, qint64 limit,
                                  qint64 offset)
{
    QStringList tests;
    QVariantList values;
    if (!keyTest.isEmpty()) {
        tests << keyTest;
        values << key;
    }
    if (!filter.where.isEmpty()) {
        tests << filterTest(keys, filter);
        values << filter.values;
    }
    const QString direction = ascending ? QString() : QStringLiteral(" DESC");
    Statement query(db, QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ? OFFSET ?")
                            .arg(keys.columns.join(QStringLiteral(", ")), keys.table,
                                 tests.isEmpty() ? QString()
                                                 : QStringLiteral(" WHERE ") +
                                                       tests.join(QStringLiteral(" AND ")),
                                 keys.columns.join(direction + QStringLiteral(", ")) + direction));
    bindAll(query, values);
    query.bind(limit).bind(offset).exec();
    std::vector<SortedRow> rows;
    while (query.next()) {
        SortedRow row;
        for (int i = 0; i < keys.columns.size(); ++i)
            row << query.value(i);
        rows.push_back(row);
    }
    if (!ascending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

bool markServes(const PageMark& mark, const PageRequest& request, const ChangeMark& change)
{
    return mark.first >= 0 && mark.order == request.order && mark.change == change &&
           mark.where == request.filter.where &&
           mark.values == request.filter.values;
}

// The page right after, right before or at the marked one, read on along the order; none for
// any other page.
std::optional<std::vector<SortedRow>> rowsBesideMark(const QSqlDatabase& db,
                                                     const PageRequest& request,
                                                     const OrderKeys& keys, const PageMark& mark)
{
    const qint64 rows = request.last - request.first;
    if (request.first == mark.last)
        return sortedRows(db, keys, request.filter, keyTest(keys, ">"), mark.lastKey, true, rows,
                          0);
    if (request.last == mark.first)
        return sortedRows(db, keys, request.filter, keyTest(keys, "<"), mark.firstKey, false, rows,
                          0);
    if (request.first == mark.first)
        return sortedRows(db, keys, request.filter, keyTest(keys, ">="), mark.firstKey, true, rows,
                          0);
    return std::nullopt;
}

// A jump: the rows are counted from whichever end of the order is nearer.
std::vector<SortedRow> rowsByPlace(const QSqlDatabase& db, const PageRequest& request,
                                   const OrderKeys& keys)
{
    const qint64 rows = request.last - request.first;
    const bool fromStart = request.first <= request.count - request.last;
    return sortedRows(db, keys, request.filter, {}, {}, fromStart, rows,
                      fromStart ? request.first : request.count - request.last);
}

} // namespace

std::vector<qint64> orderedPageIds(const QSqlDatabase& db, const PageRequest& request,
                                   PageMark& mark)
{
    const ChangeMark change = changeMark(db);
    const OrderKeys keys = orderKeys(request.order);
    std::optional<std::vector<SortedRow>> beside;
    if (markServes(mark, request, change))
        beside = rowsBesideMark(db, request, keys, mark);
    const std::vector<SortedRow> rows =
        beside ? std::move(*beside) : rowsByPlace(db, request, keys);
    std::vector<qint64> ids;
    for (const SortedRow& row : rows)
        ids.push_back(row.back().toLongLong());
    if (rows.empty()) {
        mark = {};
        return ids;
    }
    mark = {request.order,
            request.filter.where,
            request.filter.values,
            change,
            request.first,
            request.first + qint64(rows.size()),
            rows.front(),
            rows.back()};
    return ids;
}

qint64 countSortedBefore(const QSqlDatabase& db, const ContactFilter& filter, const QString& key)
{
    QString sql = QStringLiteral("SELECT count(*) FROM 排序表 WHERE 排序键 < ?");
    if (!filter.where.isEmpty())
        sql += QStringLiteral(" AND ") + filterTest(orderKeys(BrowseOrder::Name), filter);
    Statement count(db, sql);
    count.bind(key);
    bindAll(count, filter.values);
    count.exec();
    return count.next() ? count.value(0).toLongLong() : 0;
}

} // namespace store
