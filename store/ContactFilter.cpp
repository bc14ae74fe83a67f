/*
 * Turns a search condition and a contact category into a WHERE test with its bound values. The
 * condition is not translated to SQL: each term is looked up as a list of ids, the lists are
 * joined in memory, and the statement asks qinghe_found about each row's id. The category is a
 * plain SQL test beside it. Callers append whereClause() to their statement and fill its
 * placeholders with bindAll().
 */
#include "ContactFilter.h"

#include "ContactTable.h"
#include "Pinyin.h"
#include "ReadingsTable.h"
#include "SearchIndex.h"
#include "StoreError.h"

#include <algorithm>
#include <iterator>

namespace store {

namespace {

// Only the two link words ever reach the statement text.
QString linkWord(const QString& link)
{
    const QString word = link.trimmed().toUpper();
    if (word != QLatin1String("AND") && word != QLatin1String("OR"))
        throw StoreError(QStringLiteral("搜索条件的连接词“%1”无效").arg(link));
    return word;
}

using Ids = std::vector<qint64>;

Ids termContacts(const QSqlDatabase& db, const QList<Column>& columns, const TSearchTerm& term,
                 PinyinSearch pinyin)
{
    // SQLite would take a quoted name that is no column for a text, and match nothing.
    const Column& column = findColumn(columns, term.FieldName);
    const std::shared_ptr<const FoundIds> containing =
        contactsContaining(db, column.name, term.Text);
    if (pinyin == PinyinSearch::Off || !isPinyinText(term.Text))
        return containing->ids();
    const std::shared_ptr<const FoundIds> spelling = contactsSpelling(db, column.name, term.Text);
    Ids either;
    // Needs both lists ascending, and keeps an id found both ways once.
    std::set_union(containing->ids().begin(), containing->ids().end(), spelling->ids().begin(),
                   spelling->ids().end(), std::back_inserter(either));
    return either;
}

// The terms joined in order, AND binding before OR: the union of runs of terms joined by AND.
Ids conditionContacts(const QSqlDatabase& db, const QList<TSearchTerm>& condition,
                      PinyinSearch pinyin)
{
    const QList<Column> columns = contactColumns(db);
    Ids found;
    Ids run;
    // For A OR B AND C finding {1,2}, {3,4} and {4,5}: B moves {1,2} to found and starts the run
    // {3,4}, C cuts the run to {4}, and the union after the loop gives {1,2,4}.
    for (qsizetype i = 0; i < condition.size(); ++i) {
        const TSearchTerm& term = condition.at(i);
        // The first term's link is neither used nor checked.
        const bool joinsRun = i > 0 && linkWord(term.Link) == QLatin1String("AND");
        const Ids contacts = termContacts(db, columns, term, pinyin);
        if (joinsRun) {
            Ids both;
            std::set_intersection(run.begin(), run.end(), contacts.begin(), contacts.end(),
                                  std::back_inserter(both));
            run = std::move(both);
            continue;
        }
        Ids either;
        std::set_union(found.begin(), found.end(), run.begin(), run.end(),
                       std::back_inserter(either));
        found = std::move(either);
        run = contacts;
    }
    Ids either;
    std::set_union(found.begin(), found.end(), run.begin(), run.end(), std::back_inserter(either));
    return either;
}

} // namespace

ContactFilter contactsWithIds(std::vector<qint64> ids)
{
    ContactFilter filter;
    filter.matches = std::make_shared<FoundIds>(std::move(ids));
    // The statement carries only a key to the list, so matches must outlive its last row.
    filter.where = QStringLiteral("qinghe_found(?, 联系人ID)");
    filter.values << filter.matches->key();
    return filter;
}

QString whereClause(const ContactFilter& filter)
{
    return filter.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter.where;
}

void bindAll(Statement& statement, const QVariantList& values)
{
    for (const QVariant& value : values)
        statement.bind(value);
}

ContactFilter contactFilter(const QSqlDatabase& db, const QList<TSearchTerm>& condition,
                            int friendTypeId, PinyinSearch pinyin)
{
    ContactFilter filter;
    QStringList tests;
    if (!condition.isEmpty()) {
        // Replaces the whole filter, so it must come before the category's value is added. A
        // condition that finds nothing still leaves a test, and so matches no contact instead of
        // every one.
        filter = contactsWithIds(conditionContacts(db, condition, pinyin));
        tests << filter.where;
    }
    if (friendTypeId == kUncategorised) {
        // NULL needs its own test, since NULL NOT IN a filled list is not true in SQL.
        tests << QStringLiteral(
            "(类别ID IS NULL OR 类别ID NOT IN (SELECT 类别ID FROM 联系人分类表))");
    } else if (friendTypeId != 0) {
        tests << QStringLiteral("类别ID = ?");
        // Bound after the key, in the order of the placeholders.
        filter.values << friendTypeId;
    }
    filter.byCategory = friendTypeId != 0;
    filter.where = tests.join(QStringLiteral(" AND "));
    return filter;
}

} // namespace store
