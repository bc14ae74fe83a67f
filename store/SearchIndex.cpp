#include "SearchIndex.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "StoreError.h"
#include "TextFold.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace store {

namespace {

const QString kIndexTable = QStringLiteral("检索表");

// A key of 检索表 holds the field's number above the contact's id, so one field's values are
// one range of keys. Contact ids are 32-bit, as TPerson holds them.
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

// A character in a token: its code point in six hex digits, which the index's tokenizer keeps
// whole whatever the character is.
void appendCharToken(QString& token, uint c)
{
    constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 20; shift >= 0; shift -= 4)
        token += QLatin1Char(kDigits[(c >> shift) & 0xF]);
}

// One character, or the pair that starts there, of a value of the field: the field's number,
// "z" and the code points. A book's worth of them is made at its first open, so they are
// written out by hand.
QString fieldToken(qint64 fieldNumber, const QList<uint>& chars, qsizetype at, bool pair)
{
    QString token = QString::number(fieldNumber) + QLatin1Char('z');
    appendCharToken(token, chars.at(at));
    if (pair)
        appendCharToken(token, chars.at(at + 1));
    return token;
}

// A quoted token, which the query syntax takes as it is.
QString quotedToken(const QString& token)
{
    return QLatin1Char('"') + token + QLatin1Char('"');
}

std::optional<qint64> fieldNumber(const QSqlDatabase& db, const QString& fieldName)
{
    Statement query(db, QStringLiteral("SELECT 字段号 FROM 检索字段表 WHERE 字段名 = ?"));
    query.bind(fieldName).exec();
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// A field gets its number with its first value; a number is never given twice, so the
// tokens of a deleted field, which the index may keep, are never searched again.
qint64 numberOfField(const QSqlDatabase& db, const QString& fieldName)
{
    if (const std::optional<qint64> number = fieldNumber(db, fieldName))
        return *number;
    Statement insert(db, QStringLiteral("INSERT INTO 检索字段表 (字段名) VALUES (?)"));
    insert.bind(fieldName).exec();
    return insert.query().lastInsertId().toLongLong();
}

// One value in 检索表; no text stands for NULL, which the table holds no row for.
struct Value
{
    qint64 key;
    std::optional<QString> folded;
};

// A contact is one document of the index: the tokens of all its values, each once. The index
// keeps no text of its own, so a document leaves it with the tokens it came with.
QString contactDocument(const std::vector<Value>& values)
{
    QStringList tokens;
    for (const Value& value : values) {
        if (!value.folded)
            continue;
        const QList<uint> chars = asciiLower(*value.folded).toUcs4();
        const qint64 number = value.key >> kFieldShift;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            tokens << fieldToken(number, chars, i, false);
            if (i + 1 < chars.size())
                tokens << fieldToken(number, chars, i, true);
        }
    }
    tokens.sort();
    tokens.removeDuplicates();
    return tokens.join(QLatin1Char(' '));
}

void insertDocument(const QSqlDatabase& db, qint64 friendId, const std::vector<Value>& values)
{
    const QString document = contactDocument(values);
    if (!document.isEmpty())
        Statement(db, QStringLiteral("INSERT INTO 检索码 (rowid, 码) VALUES (?, ?)"))
            .bind(friendId)
            .bind(document)
            .exec();
}

void deleteDocument(const QSqlDatabase& db, qint64 friendId, const std::vector<Value>& values)
{
    const QString document = contactDocument(values);
    if (!document.isEmpty())
        Statement(db,
                  QStringLiteral("INSERT INTO 检索码 (检索码, rowid, 码) VALUES ('delete', ?, ?)"))
            .bind(friendId)
            .bind(document)
            .exec();
}

// The contact's values as the index holds them.
std::vector<Value> indexedValues(const QSqlDatabase& db, qint64 friendId)
{
    Statement query(db, QStringLiteral("SELECT 键, 值 FROM 检索表 WHERE 键 IN (SELECT 字段号 << %1 "
                                       "| ? FROM 检索字段表) ORDER BY 键")
                            .arg(kFieldShift));
    query.bind(friendId & kIdMask).exec();
    std::vector<Value> values;
    while (query.next())
        values.push_back({query.value(0).toLongLong(), query.value(1).toString()});
    return values;
}

void storeValue(const QSqlDatabase& db, const Value& value)
{
    if (value.folded)
        Statement(db, QStringLiteral("INSERT OR REPLACE INTO 检索表 (键, 值) VALUES (?, ?)"))
            .bind(value.key)
            .bind(*value.folded)
            .exec();
    else
        Statement(db, QStringLiteral("DELETE FROM 检索表 WHERE 键 = ?")).bind(value.key).exec();
}

// Writes the contact's values into the index; a new contact has none there yet.
void writeValues(const QSqlDatabase& db, qint64 friendId, const std::vector<Value>& written,
                 bool newContact)
{
    const std::vector<Value> old = newContact ? std::vector<Value>() : indexedValues(db, friendId);
    std::vector<Value> now = old;
    std::vector<Value> changed;
    for (const Value& value : written) {
        const auto place = std::find_if(now.begin(), now.end(),
                                        [&](const Value& v) { return v.key == value.key; });
        const std::optional<QString> before = place == now.end() ? std::nullopt : place->folded;
        if (before == value.folded)
            continue;
        changed.push_back(value);
        if (place == now.end())
            now.push_back(value);
        else
            place->folded = value.folded;
    }
    if (changed.empty())
        return;
    deleteDocument(db, friendId, old);
    for (const Value& value : changed)
        storeValue(db, value);
    insertDocument(db, friendId, now);
}

using ContactValues = std::vector<std::pair<qint64, std::vector<Value>>>;

// The columns' values of the contacts with ids from low to high, as LIKE reads them and
// folded, by contact.
ContactValues readValues(const QSqlDatabase& db, const QStringList& columns, qint64 low,
                         qint64 high)
{
    ContactValues contacts;
    if (columns.isEmpty())
        return contacts;
    QList<qint64> numbers;
    QStringList selected = {kContactId};
    for (const QString& column : columns) {
        numbers << numberOfField(db, column);
        selected << searchedColumn(column);
    }
    Statement query(db, QStringLiteral("SELECT %1 FROM 通讯录表 WHERE 联系人ID BETWEEN ? AND ?")
                            .arg(selected.join(QStringLiteral(", "))));
    query.bind(low).bind(high).exec();
    while (query.next()) {
        const qint64 friendId = query.value(0).toLongLong();
        std::vector<Value> values;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant value = query.value(i + 1);
            values.push_back(
                {indexKey(numbers.at(i), friendId),
                 value.isNull() ? std::nullopt : std::optional(foldFullWidth(value.toString()))});
        }
        contacts.emplace_back(friendId, std::move(values));
    }
    return contacts;
}

void fillValues(const QSqlDatabase& db, const QStringList& columns, qint64 low, qint64 high)
{
    for (const auto& [friendId, values] : readValues(db, columns, low, high))
        writeValues(db, friendId, values, true);
}

// The written values are read back as stored: the column's kind decides their text.
void indexWrittenValues(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values,
                        bool newContact)
{
    QStringList columns;
    for (const WrittenValue& value : values)
        columns << value.column;
    for (const auto& [id, read] : readValues(db, columns, friendId, friendId))
        writeValues(db, id, read, newContact);
}

void removeContact(const QSqlDatabase& db, qint64 friendId)
{
    std::vector<Value> values = indexedValues(db, friendId);
    deleteDocument(db, friendId, values);
    for (Value& value : values) {
        value.folded.reset();
        storeValue(db, value);
    }
}

// The field's tokens stay in the documents: its number is never searched again, and taking
// them out would write every contact's document anew.
void removeField(const QSqlDatabase& db, const QString& fieldName)
{
    const std::optional<qint64> number = fieldNumber(db, fieldName);
    if (!number)
        return;
    Statement(db, QStringLiteral("DELETE FROM 检索表 WHERE 键 BETWEEN ? AND ?"))
        .bind(indexKey(*number, 0))
        .bind(indexKey(*number, kIdMask))
        .exec();
    Statement(db, QStringLiteral("DELETE FROM 检索字段表 WHERE 字段号 = ?")).bind(*number).exec();
}

std::optional<QString> indexedValue(const QSqlDatabase& db, qint64 key)
{
    Statement query(db, QStringLiteral("SELECT 值 FROM 检索表 WHERE 键 = ?"));
    query.bind(key).exec();
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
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
        for (const auto& [friendId, values] : readValues(db, {field.newName}, low, high))
            if (indexedValue(db, values.front().key) != values.front().folded)
                writeValues(db, friendId, values, false);
    });
}

// Runs a statement that passes each contact it finds to qinghe_collect, whose key is bound
// between the values before and after it. The collecting is the count's own expression, so
// it runs only for the rows that pass every test.
std::shared_ptr<const FoundIds> collect(const QSqlDatabase& db, const QString& sql,
                                        const QVariantList& before, const QVariantList& after)
{
    auto found = std::make_shared<FoundIds>();
    Statement query(db, sql);
    for (const QVariant& value : before)
        query.bind(value);
    query.bind(found->key());
    for (const QVariant& value : after)
        query.bind(value);
    query.exec();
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

void SearchIndex::followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const
{
    if (added.isEmpty())
        return;
    QStringList columns;
    QSet<qint64> ids;
    for (const ContactAdded& contact : added) {
        ids.insert(contact.friendId);
        for (const WrittenValue& value : contact.values)
            if (!columns.contains(value.column))
                columns << value.column;
    }
    for (const auto& [friendId, values] :
         readValues(db, columns, added.front().friendId, added.back().friendId))
        if (ids.contains(friendId))
            writeValues(db, friendId, values, true);
}

std::shared_ptr<const FoundIds> contactsContaining(const QSqlDatabase& db, const QString& fieldName,
                                                   const QString& text)
{
    const QString folded = foldFullWidth(text);
    const QString pattern = QLatin1Char('%') + folded + QLatin1Char('%');
    // The engine refuses a longer pattern, also where the index would need no LIKE.
    if (pattern.toUtf8().size() > likePatternLimit(db))
        throw StoreError(QStringLiteral("LIKE or GLOB pattern too complex"));
    const std::optional<qint64> number = fieldNumber(db, fieldName);
    if (!number)
        return std::make_shared<FoundIds>(); // the field has had no value yet
    const qint64 low = indexKey(*number, 0);
    const QList<uint> chars = asciiLower(folded).toUcs4();
    // A wildcard matches whatever the index holds: the field's values are searched one by one.
    if (chars.isEmpty() || folded.contains(QLatin1Char('%')) || folded.contains(QLatin1Char('_')))
        return collect(
            db,
            QStringLiteral("SELECT count(CASE WHEN 值 LIKE ? THEN qinghe_collect(?, 键 & "
                           "%1) END) FROM 检索表 WHERE 键 BETWEEN ? AND ?")
                .arg(kIdMask),
            {pattern}, {low, indexKey(*number, kIdMask)});
    // One character or a pair is a token itself: what the index finds is the answer.
    if (chars.size() <= 2)
        return collect(db,
                       QStringLiteral("SELECT count(qinghe_collect(?, rowid)) FROM 检索码 WHERE "
                                      "检索码 MATCH ?"),
                       {}, {quotedToken(fieldToken(*number, chars, 0, chars.size() == 2))});
    // A longer text: the values that hold each of its pairs, checked with LIKE.
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < chars.size(); ++i)
        pairs << quotedToken(fieldToken(*number, chars, i, true));
    pairs.removeDuplicates();
    return collect(db,
                   QStringLiteral("SELECT count(CASE WHEN 检索表.值 LIKE ? THEN qinghe_collect(?, "
                                  "检索码.rowid) END) FROM 检索码 CROSS JOIN 检索表 ON 检索表.键 = "
                                  "? + 检索码.rowid WHERE 检索码 MATCH ?"),
                   {pattern}, {low, pairs.join(QLatin1Char(' '))});
}

} // namespace store
