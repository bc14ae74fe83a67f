#include "SearchIndex.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "StoreError.h"
#include "TextFold.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <variant>

namespace store {

namespace {

const QString kIndexTable = QStringLiteral("检索表");

// A key holds the field's number above the contact's id, so one field's values are one range
// of keys, in the order of the contacts. Contact ids are 32-bit, as TPerson holds them.
constexpr int kFieldShift = 32;
constexpr qint64 kIdMask = (qint64(1) << kFieldShift) - 1;

qint64 indexKey(qint64 fieldNumber, qint64 friendId)
{
    return fieldNumber << kFieldShift | (friendId & kIdMask);
}

// The column's value as LIKE reads it: a number as its text, and neither NULL nor a blob,
// which never match.
QString searchedColumn(const QString& column)
{
    return QStringLiteral("CASE WHEN typeof(%1) IN ('null', 'blob') THEN NULL ELSE CAST(%1 AS "
                          "TEXT) END")
        .arg(quoteIdentifier(column));
}

// LIKE compares Latin letters in either case alike, and no other letters.
QString asciiLower(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return lower;
}

// A character in the index: its code point in six hex digits, which the index's tokenizer
// keeps whole whatever the character is.
QString charToken(char32_t c)
{
    return QStringLiteral("%1").arg(uint(c), 6, 16, QLatin1Char('0'));
}

// The single characters and the pairs of adjacent characters of a folded value, each once.
QString valueTokens(const QString& folded)
{
    const QList<uint> chars = asciiLower(folded).toUcs4();
    QStringList tokens;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        tokens << charToken(chars.at(i));
        if (i + 1 < chars.size())
            tokens << charToken(chars.at(i)) + charToken(chars.at(i + 1));
    }
    tokens.sort();
    tokens.removeDuplicates();
    return tokens.join(QLatin1Char(' '));
}

std::optional<qint64> fieldNumber(const QSqlDatabase& db, const QString& fieldName)
{
    Statement query(db, QStringLiteral("SELECT 字段号 FROM 检索字段表 WHERE 字段名 = ?"));
    query.bind(fieldName).exec();
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// A field gets its number with its first value; a number is never given twice.
qint64 numberOfField(const QSqlDatabase& db, const QString& fieldName)
{
    if (const std::optional<qint64> number = fieldNumber(db, fieldName))
        return *number;
    Statement insert(db, QStringLiteral("INSERT INTO 检索字段表 (字段名) VALUES (?)"));
    insert.bind(fieldName).exec();
    return insert.query().lastInsertId().toLongLong();
}

void insertValue(const QSqlDatabase& db, qint64 key, const QString& folded)
{
    Statement(db, QStringLiteral("INSERT INTO 检索表 (键, 值) VALUES (?, ?)"))
        .bind(key)
        .bind(folded)
        .exec();
    Statement(db, QStringLiteral("INSERT INTO 检索码 (rowid, 码) VALUES (?, ?)"))
        .bind(key)
        .bind(valueTokens(folded))
        .exec();
}

// The index keeps no text of its own: a value leaves it with the tokens it came with.
void removeValue(const QSqlDatabase& db, qint64 key, const QString& folded)
{
    Statement(db, QStringLiteral("INSERT INTO 检索码 (检索码, rowid, 码) VALUES ('delete', ?, ?)"))
        .bind(key)
        .bind(valueTokens(folded))
        .exec();
    Statement(db, QStringLiteral("DELETE FROM 检索表 WHERE 键 = ?")).bind(key).exec();
}

std::optional<QString> indexedValue(const QSqlDatabase& db, qint64 key)
{
    Statement query(db, QStringLiteral("SELECT 值 FROM 检索表 WHERE 键 = ?"));
    query.bind(key).exec();
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

// Puts a value in the place of the one the key has; a null value leaves none.
void replaceValue(const QSqlDatabase& db, qint64 key, const QVariant& value)
{
    const std::optional<QString> old = indexedValue(db, key);
    const std::optional<QString> folded =
        value.isNull() ? std::nullopt : std::optional(foldFullWidth(value.toString()));
    if (old == folded)
        return;
    if (old)
        removeValue(db, key, *old);
    if (folded)
        insertValue(db, key, *folded);
}

// The columns' values of the contacts with ids from low to high, as LIKE reads them, handed
// to write with the key each has in the index.
void forEachValue(const QSqlDatabase& db, const QStringList& columns, qint64 low, qint64 high,
                  const std::function<void(qint64 key, const QVariant& value)>& write)
{
    if (columns.isEmpty())
        return;
    QList<qint64> numbers;
    QStringList selected = {kContactId};
    for (const QString& column : columns) {
        numbers << numberOfField(db, column);
        selected << searchedColumn(column);
    }
    Statement values(db, QStringLiteral("SELECT %1 FROM 通讯录表 WHERE 联系人ID BETWEEN ? AND ?")
                             .arg(selected.join(QStringLiteral(", "))));
    values.bind(low).bind(high).exec();
    QList<std::pair<qint64, QVariant>> read;
    while (values.next())
        for (int i = 0; i < columns.size(); ++i)
            read.append(
                {indexKey(numbers.at(i), values.value(0).toLongLong()), values.value(i + 1)});
    values.query().finish();
    for (const auto& [key, value] : std::as_const(read))
        write(key, value);
}

void fillValues(const QSqlDatabase& db, const QStringList& columns, qint64 low, qint64 high)
{
    forEachValue(db, columns, low, high, [&](qint64 key, const QVariant& value) {
        if (!value.isNull())
            insertValue(db, key, foldFullWidth(value.toString()));
    });
}

// The written values are read back as stored: the column's kind decides their text.
void indexWrittenValues(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values,
                        bool newContact)
{
    QStringList columns;
    for (const WrittenValue& value : values)
        columns << value.column;
    forEachValue(db, columns, friendId, friendId, [&](qint64 key, const QVariant& value) {
        if (newContact) {
            if (!value.isNull())
                insertValue(db, key, foldFullWidth(value.toString()));
        } else {
            replaceValue(db, key, value);
        }
    });
}

// Every row of the query's 键 and 值 leaves the index.
void removeRows(const QSqlDatabase& db, const QString& sql, const QVariantList& bound)
{
    QList<std::pair<qint64, QString>> rows;
    {
        Statement query(db, sql);
        for (const QVariant& value : bound)
            query.bind(value);
        query.exec();
        while (query.next())
            rows.append({query.value(0).toLongLong(), query.value(1).toString()});
    }
    for (const auto& [key, folded] : std::as_const(rows))
        removeValue(db, key, folded);
}

void removeContact(const QSqlDatabase& db, qint64 friendId)
{
    removeRows(db,
               QStringLiteral("SELECT 键, 值 FROM 检索表 WHERE 键 IN (SELECT 字段号 << %1 | ? FROM "
                              "检索字段表)")
                   .arg(kFieldShift),
               {friendId & kIdMask});
}

void removeField(const QSqlDatabase& db, const QString& fieldName)
{
    const std::optional<qint64> number = fieldNumber(db, fieldName);
    if (!number)
        return;
    removeRows(db, QStringLiteral("SELECT 键, 值 FROM 检索表 WHERE 键 BETWEEN ? AND ?"),
               {indexKey(*number, 0), indexKey(*number, kIdMask)});
    Statement(db, QStringLiteral("DELETE FROM 检索字段表 WHERE 字段号 = ?")).bind(*number).exec();
}

void retypeField(const QSqlDatabase& db, const FieldRetyped& field)
{
    Statement(db, QStringLiteral("UPDATE 检索字段表 SET 字段名 = ? WHERE 字段名 = ?"))
        .bind(field.newName)
        .bind(field.oldName)
        .exec();
    if (field.oldKind.typeCode == field.newKind.typeCode &&
        field.oldKind.size == field.newKind.size)
        return;
    forEachContactStep(db, {}, [&](qint64 low, qint64 high) {
        forEachValue(db, {field.newName}, low, high,
                     [&](qint64 key, const QVariant& value) { replaceValue(db, key, value); });
    });
}

// Runs a statement that passes each contact it finds to qinghe_collect.
std::shared_ptr<const FoundIds> collect(const QSqlDatabase& db, const QString& sql,
                                        const QVariantList& bound)
{
    auto found = std::make_shared<FoundIds>();
    Statement query(db, sql);
    for (const QVariant& value : bound)
        query.bind(value);
    query.bind(found->key()).exec();
    return found;
}

} // namespace

QString SearchIndex::name() const
{
    return kIndexTable;
}

void SearchIndex::create(const QSqlDatabase& db) const
{
    // Field names match as SQLite matches column names, without regard to ASCII case.
    execFixed(db, QStringLiteral("CREATE TABLE 检索字段表 (字段号 INTEGER PRIMARY KEY "
                                 "AUTOINCREMENT, 字段名 VARCHAR(255) COLLATE NOCASE NOT NULL "
                                 "UNIQUE)"));
    execFixed(db, QStringLiteral("CREATE TABLE 检索表 (键 INTEGER PRIMARY KEY, 值 TEXT NOT NULL)"));
    // Only whether a value holds a token counts, so the index keeps no positions, no sizes and
    // no copy of the text.
    execFixed(db, QStringLiteral("CREATE VIRTUAL TABLE 检索码 USING fts5(码, content='', "
                                 "tokenize='ascii', detail='none', columnsize=0)"));
}

void SearchIndex::fill(const QSqlDatabase& db, qint64 low, qint64 high) const
{
    fillValues(db, fieldColumnNames(db), low, high);
}

void SearchIndex::follow(const QSqlDatabase& db, const ContactChange& change) const
{
    std::visit(Overloaded{
                   [&](const ContactAdded& added) {
                       indexWrittenValues(db, added.friendId, added.values, true);
                   },
                   [&](const ContactEdited& edited) {
                       indexWrittenValues(db, edited.friendId, edited.values, false);
                   },
                   [&](const ContactDeleted& deleted) { removeContact(db, deleted.friendId); },
                   [&](const FieldRetyped& field) { retypeField(db, field); },
                   [&](const FieldDeleted& field) { removeField(db, field.name); },
                   [](const auto&) {},
               },
               change);
}

std::shared_ptr<const FoundIds> contactsContaining(const QSqlDatabase& db, const QString& fieldName,
                                                   const QString& text)
{
    const std::optional<qint64> number = fieldNumber(db, fieldName);
    if (!number)
        return std::make_shared<FoundIds>(); // the field has had no value yet
    const QVariantList range = {indexKey(*number, 0), indexKey(*number, kIdMask)};
    const QString folded = foldFullWidth(text);
    const QString pattern = QLatin1Char('%') + folded + QLatin1Char('%');
    // The engine refuses a longer pattern, also where the index would need no LIKE.
    if (pattern.toUtf8().size() > likePatternLimit(db))
        throw StoreError(QStringLiteral("LIKE or GLOB pattern too complex"));
    const QList<uint> chars = asciiLower(folded).toUcs4();
    // A wildcard matches whatever the index holds: the field's values are searched one by one.
    if (chars.isEmpty() || folded.contains(QLatin1Char('%')) || folded.contains(QLatin1Char('_')))
        return collect(db,
                       QStringLiteral("SELECT count(*) FROM 检索表 WHERE 键 BETWEEN ? AND ? AND 值 "
                                      "LIKE ? AND qinghe_collect(?, 键 & 4294967295)"),
                       range + QVariantList{pattern});
    // One character or a pair is a token itself: what the index finds is the answer.
    if (chars.size() <= 2)
        return collect(db,
                       QStringLiteral("SELECT count(*) FROM 检索码 WHERE 检索码 MATCH ? AND rowid "
                                      "BETWEEN ? AND ? AND qinghe_collect(?, rowid & 4294967295)"),
                       QVariantList{chars.size() == 1
                                        ? charToken(chars.at(0))
                                        : charToken(chars.at(0)) + charToken(chars.at(1))} +
                           range);
    // A longer text: the values that hold each of its pairs, checked with LIKE.
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < chars.size(); ++i)
        pairs << charToken(chars.at(i)) + charToken(chars.at(i + 1));
    pairs.removeDuplicates();
    return collect(db,
                   QStringLiteral("SELECT count(*) FROM 检索码 CROSS JOIN 检索表 ON 检索表.键 = "
                                  "检索码.rowid WHERE 检索码 MATCH ? AND 检索码.rowid BETWEEN ? "
                                  "AND ? AND 检索表.值 LIKE ? AND qinghe_collect(?, 检索表.键 & "
                                  "4294967295)"),
                   QVariantList{pairs.join(QLatin1Char(' '))} + range + QVariantList{pattern});
}

} // namespace store
