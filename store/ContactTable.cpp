#include "ContactTable.h"

#include "DbAccess.h"
#include "StoreError.h"

#include <algorithm>

namespace store {

namespace {

char16_t foldAscii(QChar c)
{
    const char16_t unit = c.unicode();
    return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
}

} // namespace

bool sameIdentifier(const QString& a, const QString& b)
{
    // SQLite folds only ASCII letters when it compares identifiers.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
               return foldAscii(x) == foldAscii(y);
           });
}

QList<Column> contactColumns(const QSqlDatabase& db)
{
    // The pragma itself, not its table form, which prepares the pragma anew at every run: every
    // contact an import updates reads the columns twice.
    Statement query(db, QStringLiteral("PRAGMA table_info('通讯录表')"));
    query.exec();
    QList<Column> columns;
    while (query.next())
        columns.append({query.value(1).toString(), columnKind(query.value(2).toString())});
    // The pragma gives no error for a table that does not exist, only no columns.
    if (columns.isEmpty())
        throw StoreError(QStringLiteral("数据库中没有表“通讯录表”"));
    return columns;
}

StoreError missingField(const QString& name)
{
    return StoreError(QStringLiteral("通讯录表中没有字段“%1”").arg(name));
}

const Column& findColumn(const QList<Column>& columns, const QString& name)
{
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const Column& column) {
        return sameIdentifier(column.name, name);
    });
    if (found == columns.end())
        throw missingField(name);
    return *found;
}

QStringList catalogueFields(const QSqlDatabase& db, int msgTypeId)
{
    const bool everyField = msgTypeId == 0;
    Statement query(db, everyField
                            ? QStringLiteral("SELECT 字段名 FROM 资料分类对照表 ORDER BY 显示次序")
                            : QStringLiteral("SELECT 字段名 FROM 资料分类对照表 WHERE 分类ID = ? "
                                             "ORDER BY 显示次序"));
    if (!everyField)
        query.bind(msgTypeId);
    query.exec();
    QStringList names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

QString firstCatalogueField(const QSqlDatabase& db)
{
    Statement query(db,
                    QStringLiteral("SELECT 字段名 FROM 资料分类对照表 ORDER BY 显示次序 LIMIT 1"));
    query.exec();
    return query.next() ? query.value(0).toString() : QString();
}

bool isFixedColumn(const QString& name)
{
    return sameIdentifier(name, kContactId) || sameIdentifier(name, kContactCategory);
}

QStringList fieldColumnNames(const QSqlDatabase& db)
{
    QStringList names;
    for (const Column& column : contactColumns(db))
        if (!isFixedColumn(column.name))
            names << column.name;
    return names;
}

} // namespace store
