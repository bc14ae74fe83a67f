/*
 * Streams contacts out of the book through one long-running SELECT. The public constructors only
 * choose how the filter is made; the private one opens the snapshot, reads the catalogue, builds
 * the filter, counts the matches and starts the row query, in that order. next() then steps that
 * query and turns its columns into a person, while the snapshot stays open until destruction.
 */
#include "ContactCursor.h"

#include "ContactFilter.h"
#include "StoreError.h"

namespace store {

namespace {

QList<FieldInfo> catalogue(const QSqlDatabase& db)
{
    const QList<Column> columns = contactColumns(db);
    Statement query(db, QStringLiteral("SELECT 字段名, (SELECT 类别名 FROM 资料分类表 WHERE "
                                       "资料分类表.分类ID = 资料分类对照表.分类ID) "
                                       "FROM 资料分类对照表 ORDER BY 显示次序"));
    query.exec();
    QList<FieldInfo> fields;
    while (query.next()) {
        // Raises StoreError when the catalogue lists a field the table has not got; SQLite could
        // take the quoted name for a text.
        const Column& column = findColumn(columns, query.value(0).toString());
        fields.append({column.name, column.kind, query.value(1).toString()});
    }
    return fields;
}

} // namespace

ContactCursor::ContactCursor(TDM& dm, int friendTypeId, const QList<TSearchTerm>& condition,
                             PinyinSearch pinyin)
    : ContactCursor(dm, [&](const QSqlDatabase& db) {
          return contactFilter(db, condition, friendTypeId, pinyin);
      })
{
}

// The ids can be moved out because filterOf is called only once.
ContactCursor::ContactCursor(TDM& dm, std::vector<qint64> ids)
    : ContactCursor(dm, [&](const QSqlDatabase&) { return contactsWithIds(std::move(ids)); })
{
}

ContactCursor::ContactCursor(TDM& dm,
                             const std::function<ContactFilter(const QSqlDatabase&)>& filterOf)
{
    const QSqlDatabase& db = dm.db();
    // Taken before the first read, so catalogue, filter, count and rows agree.
    m_snapshot = std::make_unique<ReadSnapshot>(db);
    m_fields = catalogue(db);
    QStringList selected = {kContactId,
                            QStringLiteral("(SELECT 类别名 FROM 联系人分类表 WHERE "
                                           "联系人分类表.类别ID = 通讯录表.类别ID)"),
                            QStringLiteral("(SELECT UID FROM 联系人标识表 WHERE "
                                           "联系人标识表.联系人ID = 通讯录表.联系人ID)")};
    for (const FieldInfo& field : m_fields) {
        m_fieldNames << field.name;
        selected << quoteIdentifier(field.name);
    }
    m_filter = filterOf(db);
    {
        // Uses the same test and values as the row query, so the count equals the rows next()
        // gives.
        Statement count(db,
                        QStringLiteral("SELECT count(*) FROM 通讯录表") + whereClause(m_filter));
        bindAll(count, m_filter.values);
        count.exec();
        m_count = count.next() ? count.value(0).toLongLong() : 0;
    }
    m_rows = std::make_unique<Statement>(
        db, QStringLiteral("SELECT %1 FROM 通讯录表%2 ORDER BY 联系人ID")
                .arg(selected.join(QStringLiteral(", ")), whereClause(m_filter)));
    bindAll(*m_rows, m_filter.values);
    m_rows->exec();
}

ContactCursor::~ContactCursor()
{
    m_rows.reset(); // the rows are finished before the snapshot ends
    m_snapshot.reset();
}

bool ContactCursor::next(TPerson& person, QString& friendTypeName)
{
    if (!m_rows->next())
        return false;
    person.FieldNames = m_fieldNames;
    person.Values.clear();
    // Id, category name and UID take columns 0 to 2, so field 0 is in column 3.
    for (int i = 0; i < m_fields.size(); ++i)
        person.Values << valueText(m_rows->value(i + 3), m_fields.at(i).kind.typeCode);
    person.FriendId = m_rows->value(0).toInt();
    friendTypeName = m_rows->value(1).toString();
    m_uid = m_rows->value(2).toString();
    return true;
}

} // namespace store
