#include "ReadingsTable.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "Pinyin.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <tuple>
#include <variant>
#include <vector>

namespace store {

namespace {

void createReadingsTable(const QSqlDatabase& db)
{
    // A search reads one field's rows in order; a new contact adds one row to the end of
    // each field's. Field names match as SQLite matches column names, without regard to
    // ASCII case. 字母掩码 lets a search pass over most rows without asking the program.
    execFixed(db,
              QStringLiteral("CREATE TABLE 拼音表 (字段名 VARCHAR(255) COLLATE NOCASE NOT "
                             "NULL, 联系人ID INTEGER NOT NULL, 读音 TEXT NOT NULL, 字母掩码 "
                             "INTEGER NOT NULL, PRIMARY KEY (字段名, 联系人ID)) WITHOUT ROWID"));
    // The catalogue names every field, so each of the contact's rows is found by its key.
    execFixed(db, QStringLiteral("CREATE TRIGGER 拼音表_随联系人删除 AFTER DELETE ON 通讯录表 "
                                 "BEGIN DELETE FROM 拼音表 WHERE 字段名 IN (SELECT 字段名 FROM "
                                 "资料分类对照表) AND 联系人ID = OLD.联系人ID; END"));
}

// Rows of 拼音表 on their way in. They go in in the table's key order, so that a large fill
// appends at a few places of the table instead of touching pages all over it; one row to a
// statement, as the driver looks up every bound value's name among all of a statement's.
class ReadingsInsert
{
public:
    explicit ReadingsInsert(const QSqlDatabase& db) : m_db(db) {}

    void add(const QString& column, qint64 friendId, const QByteArray& readings)
    {
        if (!readings.isEmpty())
            m_rows.push_back({column, friendId, readings});
    }

    void flush()
    {
        if (m_rows.empty())
            return;
        std::sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
            return std::tie(a.column, a.friendId) < std::tie(b.column, b.friendId);
        });
        // A changed value's row replaces the one it had.
        Statement insert(m_db,
                         QStringLiteral("INSERT OR REPLACE INTO 拼音表 (字段名, 联系人ID, 读音, "
                                        "字母掩码) VALUES (?, ?, ?, ?)"));
        for (const Row& row : m_rows) {
            insert.bind(row.column)
                .bind(row.friendId)
                .bind(QString::fromLatin1(row.readings))
                .bind(pinyinLetterMask({row.readings.constData(), size_t(row.readings.size())}));
            insert.exec();
        }
        m_rows.clear();
    }

private:
    struct Row
    {
        QString column;
        qint64 friendId;
        QByteArray readings;
    };

    QSqlDatabase m_db;
    std::vector<Row> m_rows;
};

// The readings of the columns' values of the contacts with ids from low to high, each row of
// 通讯录表 read once.
void fillColumns(const QSqlDatabase& db, const QStringList& columns, qint64 low, qint64 high)
{
    QStringList selected = {kContactId};
    for (const QString& column : columns)
        selected << quoteIdentifier(column);
    ReadingsInsert insert(db);
    {
        Statement values(db,
                         QStringLiteral("SELECT %1 FROM 通讯录表 WHERE 联系人ID BETWEEN ? AND ?")
                             .arg(selected.join(QStringLiteral(", "))));
        values.bind(low).bind(high).exec();
        while (values.next()) {
            const qint64 friendId = values.value(0).toLongLong();
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant value = values.value(i + 1);
                if (!value.isNull())
                    insert.add(columns.at(i), friendId, pinyinReadings(value.toString()));
            }
        }
    }
    insert.flush();
}

// The readings of the columns' values of every contact.
void fillInSteps(const QSqlDatabase& db, const QStringList& columns)
{
    forEachContactStep(db, {},
                       [&](qint64 low, qint64 high) { fillColumns(db, columns, low, high); });
}

void deleteReadings(const QSqlDatabase& db, const QString& condition, const QVariantList& values)
{
    Statement remove(db, QStringLiteral("DELETE FROM 拼音表 WHERE ") + condition);
    for (const QVariant& value : values)
        remove.bind(value);
    remove.exec();
}

// The readings kept for a contact's values of the columns, by column.
QHash<QString, QByteArray> storedReadings(const QSqlDatabase& db, qint64 friendId,
                                          const QStringList& columns)
{
    if (columns.isEmpty())
        return {};
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    Statement stored(db, QStringLiteral("SELECT 字段名, 读音 FROM 拼音表 WHERE 字段名 IN (%1) AND "
                                        "联系人ID = ?")
                             .arg(marks.join(QLatin1Char(','))));
    for (const QString& column : columns)
        stored.bind(column);
    stored.bind(friendId).exec();
    QHash<QString, QByteArray> readings;
    while (stored.next())
        readings.insert(stored.value(0).toString(), stored.value(1).toString().toLatin1());
    return readings;
}

// Every value of these kinds keeps its text through a retype between them, unless cut.
bool holdsText(const ColumnKind& kind)
{
    return kind.typeCode == FieldType::WideString || kind.typeCode == FieldType::String ||
           kind.typeCode == FieldType::Memo || kind.typeCode == 0;
}

bool cutsText(const ColumnKind& from, const ColumnKind& to)
{
    return to.size > 0 && (from.size == 0 || to.size < from.size);
}

void addReadings(const QSqlDatabase& db, const QList<ContactAdded>& added)
{
    ReadingsInsert insert(db);
    for (const ContactAdded& contact : added)
        for (const WrittenValue& value : contact.values)
            insert.add(value.column, contact.friendId, pinyinReadings(value.text));
    insert.flush();
}

void writeReadings(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values)
{
    // Only values whose readings changed touch the table: an edit of one field writes the
    // rows of that field alone.
    QStringList columns;
    for (const WrittenValue& value : values)
        columns << value.column;
    const QHash<QString, QByteArray> stored = storedReadings(db, friendId, columns);
    ReadingsInsert insert(db);
    for (const WrittenValue& value : values) {
        const QByteArray readings = pinyinReadings(value.text);
        const QByteArray old = stored.value(value.column);
        if (readings == old)
            continue;
        if (readings.isEmpty())
            deleteReadings(db, QStringLiteral("字段名 = ? AND 联系人ID = ?"),
                           {value.column, friendId});
        else
            insert.add(value.column, friendId, readings);
    }
    insert.flush();
}

void retypeFieldReadings(const QSqlDatabase& db, const QString& oldName, const ColumnKind& oldKind,
                         const QString& newName, const ColumnKind& newKind)
{
    if (holdsText(oldKind) && holdsText(newKind) && !cutsText(oldKind, newKind)) {
        Statement rename(db, QStringLiteral("UPDATE 拼音表 SET 字段名 = ? WHERE 字段名 = ?"));
        rename.bind(newName).bind(oldName).exec();
        return;
    }
    deleteReadings(db, QStringLiteral("字段名 IN (?, ?)"), {oldName, newName});
    // A number, a yes/no or a date has no readings; a text once one of them is read anew.
    if (holdsText(newKind))
        fillInSteps(db, {newName});
}

void deleteFieldReadings(const QSqlDatabase& db, const QString& fieldName)
{
    deleteReadings(db, QStringLiteral("字段名 = ?"), {fieldName});
}

} // namespace

QString ReadingsTable::name() const
{
    return QStringLiteral("拼音表");
}

void ReadingsTable::create(const QSqlDatabase& db) const
{
    createReadingsTable(db);
}

void ReadingsTable::fill(const QSqlDatabase& db, qint64 low, qint64 high) const
{
    fillColumns(db, fieldColumnNames(db), low, high);
}

void ReadingsTable::follow(const QSqlDatabase& db, const ContactChange& change) const
{
    // A deleted contact's readings go by trigger.
    std::visit(
        Overloaded{
            [&](const ContactAdded& added) { addReadings(db, {added}); },
            [&](const ContactEdited& edited) { writeReadings(db, edited.friendId, edited.values); },
            [&](const FieldRetyped& field) {
                retypeFieldReadings(db, field.oldName, field.oldKind, field.newName, field.newKind);
            },
            [&](const FieldDeleted& field) { deleteFieldReadings(db, field.name); },
            [](const auto&) {},
        },
        change);
}

void ReadingsTable::followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const
{
    addReadings(db, added);
}

std::shared_ptr<const FoundIds> contactsSpelling(const QSqlDatabase& db, const QString& fieldName,
                                                 const QString& text)
{
    const qint64 letters = PinyinQuery(text).requiredLetters();
    auto found = std::make_shared<FoundIds>();
    Statement gather(db,
                     QStringLiteral("SELECT count(*) FROM 拼音表 WHERE 字段名 = ? AND 字母掩码 & ? "
                                    "= ? AND qinghe_pinyin_gather(?, 读音, ?, 联系人ID)"));
    gather.bind(fieldName).bind(letters).bind(letters).bind(found->key()).bind(text).exec();
    return found;
}

} // namespace store
