#include "ReadingsTable.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "Pinyin.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace store {

namespace {

// Contacts whose readings one step of a first fill works out.
constexpr qint64 kFillStep = 1000;

bool hasReadingsTable(const QSqlDatabase& db)
{
    Statement query(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = '拼音表'"));
    query.exec();
    return query.next();
}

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

QStringList fieldColumns(const QSqlDatabase& db)
{
    QStringList names;
    for (const Column& column : contactColumns(db))
        if (!isFixedColumn(column.name))
            names << column.name;
    return names;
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

// The id a step of a fill ends at: that of the thousandth contact after the given id, or of
// the last one; none when no contact follows.
std::optional<qint64> stepEnd(const QSqlDatabase& db, qint64 after)
{
    Statement end(db,
                  QStringLiteral("SELECT max(联系人ID) FROM (SELECT 联系人ID FROM 通讯录表 WHERE "
                                 "联系人ID > ? ORDER BY 联系人ID LIMIT ?)"));
    end.bind(after).bind(kFillStep).exec();
    if (!end.next() || end.value(0).isNull())
        return std::nullopt;
    return end.value(0).toLongLong();
}

// The readings of the columns' values of every contact, a thousand contacts at a time so
// that a large address book needs little memory.
void fillInSteps(const QSqlDatabase& db, const QStringList& columns, const Progress& progress)
{
    qint64 contacts = 0;
    {
        Statement count(db, QStringLiteral("SELECT count(*) FROM 通讯录表"));
        count.exec();
        contacts = count.next() ? count.value(0).toLongLong() : 0;
    }
    const qint64 total = (contacts + kFillStep - 1) / kFillStep;
    qint64 done = 0;
    if (progress)
        progress(done, total);
    qint64 after = std::numeric_limits<qint64>::min();
    while (const std::optional<qint64> end = stepEnd(db, after)) {
        fillColumns(db, columns, after + 1, *end);
        after = *end;
        if (progress)
            progress(++done, total);
    }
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

} // namespace

void ensureReadingsTable(const QSqlDatabase& db, const Progress& progress)
{
    if (hasReadingsTable(db))
        return;
    Transaction transaction(db);
    // Another copy of the program may have made it while this one waited for the file.
    if (!hasReadingsTable(db)) {
        createReadingsTable(db);
        fillInSteps(db, fieldColumns(db), progress);
    }
    transaction.commit();
}

void addReadings(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values)
{
    ReadingsInsert insert(db);
    for (const WrittenValue& value : values)
        insert.add(value.column, friendId, pinyinReadings(value.text));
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
        fillInSteps(db, {newName}, {});
}

void deleteFieldReadings(const QSqlDatabase& db, const QString& fieldName)
{
    deleteReadings(db, QStringLiteral("字段名 = ?"), {fieldName});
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
