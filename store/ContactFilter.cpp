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
        filter.values << QStringLiteral("%") + term.Text + QStringLiteral("%");
        if (pinyin == PinyinSearch::On && isPinyinText(term.Text)) {
            auto found =
                std::make_shared<const FoundIds>(contactsSpelling(db, column.name, term.Text));
            test = QStringLiteral("(%1 OR qinghe_found(?, %2))").arg(test, kContactId);
            filter.values << found->key();
            filter.found.push_back(std::move(found));
        }
        terms << (terms.isEmpty() ? test : linkWord(term.Link) + QLatin1Char(' ') + test);
    }
    QStringList tests;
    if (!terms.isEmpty())
        tests << QLatin1Char('(') + terms.join(QLatin1Char(' ')) + QLatin1Char(')');
    if (friendTypeId != 0) {
        tests << QStringLiteral("类别ID = ?");
        filter.values << friendTypeId;
    }
    filter.where = tests.join(QStringLiteral(" AND "));
    return filter;
}

} // namespace store
