#include "ContactFilter.h"

#include "ContactTable.h"
#include "Pinyin.h"
#include "ReadingsTable.h"
#include "StoreError.h"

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

} // namespace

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
    QStringList terms;
    const QList<Column> columns = condition.isEmpty() ? QList<Column>() : contactColumns(db);
    for (const TSearchTerm& term : condition) {
        // SQLite would take a quoted name that is no column for a text, and match nothing.
        const Column& column = findColumn(columns, term.FieldName);
        QString test = quoteIdentifier(term.FieldName) + QStringLiteral(" LIKE ?");
        // The look-up costs less than the LIKE, so it goes first.
        if (pinyin == PinyinSearch::On && isPinyinText(term.Text)) {
            filter.found.push_back(contactsSpelling(db, column.name, term.Text));
            test = QStringLiteral("(qinghe_found(?, %1) OR %2)").arg(kContactId, test);
            filter.values << filter.found.back()->key();
        }
        filter.values << QStringLiteral("%") + term.Text + QStringLiteral("%");
        terms << (terms.isEmpty() ? test : linkWord(term.Link) + QLatin1Char(' ') + test);
    }
    QStringList tests;
    if (!terms.isEmpty())
        tests << QLatin1Char('(') + terms.join(QLatin1Char(' ')) + QLatin1Char(')');
    if (friendTypeId == kUncategorised) {
        tests << QStringLiteral(
            "(类别ID IS NULL OR 类别ID NOT IN (SELECT 类别ID FROM 联系人分类表))");
    } else if (friendTypeId != 0) {
        tests << QStringLiteral("类别ID = ?");
        filter.values << friendTypeId;
    }
    filter.where = tests.join(QStringLiteral(" AND "));
    return filter;
}

} // namespace store
