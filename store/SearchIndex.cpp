#include "SearchIndex.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "StoreError.h"
#include "TextFold.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <compare>
#include <iterator>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace store {

namespace {

const QString kIndexTable = QStringLiteral("检索词");

// The column's value as LIKE reads it: a number as its text, and neither NULL nor a blob,
// which never match.
QString searchedColumn(const QString& column)
{
    return QStringLiteral("CASE WHEN typeof(%1) IN ('null', 'blob') THEN NULL ELSE CAST(%1 AS "
                          "TEXT) END")
        .arg(QStringLiteral("通讯录表.") + quoteIdentifier(column));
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

// One character, or the pair that starts there, of a value of a field: what the index keeps
// of it.
struct Token
{
    qint64 fieldNumber;
    uint first;
    bool pair;
    uint second;
    auto operator<=>(const Token&) const = default;
};

Token tokenAt(qint64 fieldNumber, const QList<uint>& chars, qsizetype at, bool pair)
{
    return {fieldNumber, chars.at(at), pair, pair ? chars.at(at + 1) : 0};
}

// A character in a token: its code point in six hex digits, which the index's tokenizer keeps
// whole whatever the character is.
void appendCharToken(QString& text, uint c)
{
    constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 20; shift >= 0; shift -= 4)
        text += QLatin1Char(kDigits[(c >> shift) & 0xF]);
}

// The token as the index reads it: the field's number, "z" and the code points. A book's worth
// of them is written at its first open, and two per edited contact, so they are written out by
// hand, straight into the text that holds them.
void appendToken(QString& text, const Token& token)
{
    char number[24];
    const auto written = std::to_chars(std::begin(number), std::end(number), token.fieldNumber);
    text += QLatin1StringView(number, written.ptr);
    text += QLatin1Char('z');
    appendCharToken(text, token.first);
    if (token.pair)
        appendCharToken(text, token.second);
}

// A quoted token, which the query syntax takes as it is.
QString quotedToken(const Token& token)
{
    QString text = QStringLiteral("\"");
    appendToken(text, token);
    return text + QLatin1Char('"');
}

// The fold turns characters into ASCII, one for one. Text whose only ASCII characters are
// wildcards matches a value folded or not alike, so most Chinese terms spare the fold of every
// value they check.
bool needsFoldedValues(const QList<uint>& chars)
{
    return std::any_of(chars.cbegin(), chars.cend(),
                       [](uint c) { return c < 0x80 && c != '%' && c != '_'; });
}

// The tokens every value LIKE the text holds: the pairs of each run of characters between
// wildcards, or the character itself for a run of one.
QStringList literalTokens(qint64 fieldNumber, const QList<uint>& chars)
{
    QStringList tokens;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && chars.at(i) != '%' && chars.at(i) != '_')
            continue;
        if (i - runStart == 1)
            tokens << quotedToken(tokenAt(fieldNumber, chars, runStart, false));
        for (qsizetype pair = runStart; pair + 1 < i; ++pair)
            tokens << quotedToken(tokenAt(fieldNumber, chars, pair, true));
        runStart = i + 1;
    }
    tokens.removeDuplicates();
    return tokens;
}

std::optional<qint64> fieldNumber(const QSqlDatabase& db, const QString& fieldName)
{
    Statement query(db, QStringLiteral("SELECT 字段号 FROM 检索字段表 WHERE 字段名 = ?"));
    query.bind(fieldName).exec();
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// Every field's number, by its name with ASCII case folded, as the table matches names.
using FieldNumbers = QHash<QString, qint64>;

FieldNumbers fieldNumbers(const QSqlDatabase& db)
{
    Statement query(db, QStringLiteral("SELECT 字段名, 字段号 FROM 检索字段表"));
    query.exec();
    FieldNumbers numbers;
    while (query.next())
        numbers.insert(asciiLower(query.value(0).toString()), query.value(1).toLongLong());
    return numbers;
}

// A field gets its number with its first value; a number is never given twice, so the
// tokens of a deleted field, which the index may keep, are never searched again.
qint64 numberOfField(const QSqlDatabase& db, const FieldNumbers& numbers, const QString& fieldName)
{
    if (const auto known = numbers.constFind(asciiLower(fieldName)); known != numbers.cend())
        return *known;
    Statement insert(db, QStringLiteral("INSERT INTO 检索字段表 (字段名) VALUES (?)"));
    insert.bind(fieldName).exec();
    return insert.query().lastInsertId().toLongLong();
}

// One value of a contact, full-width forms folded, under its field's number; no text stands
// for NULL.
struct Value
{
    qint64 fieldNumber;
    std::optional<QString> folded;
};

// A contact is one document of the index: the tokens of all its values, each once. The index
// keeps no text of its own, so a document leaves it with the tokens it came with, made
// afresh from the contact's row before the write that changes it.
QString contactDocument(const std::vector<Value>& values)
{
    std::vector<Token> tokens;
    for (const Value& value : values) {
        if (!value.folded)
            continue;
        const QList<uint> chars = asciiLower(*value.folded).toUcs4();
        for (qsizetype i = 0; i < chars.size(); ++i) {
            tokens.push_back(tokenAt(value.fieldNumber, chars, i, false));
            if (i + 1 < chars.size())
                tokens.push_back(tokenAt(value.fieldNumber, chars, i, true));
        }
    }
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    QString document;
    document.reserve(qsizetype(tokens.size()) * 18);
    for (const Token& token : tokens) {
        if (!document.isEmpty())
            document += QLatin1Char(' ');
        appendToken(document, token);
    }
    return document;
}

void insertDocument(const QSqlDatabase& db, qint64 friendId, const std::vector<Value>& values)
{
    const QString document = contactDocument(values);
    if (!document.isEmpty())
        Statement(db, QStringLiteral("INSERT INTO 检索词 (rowid, 码) VALUES (?, ?)"))
            .bind(friendId)
            .bind(document)
            .exec();
}

// Whether the contact has a document; a row written beside the store has none until the
// store first writes it, and taking out a document that is not there breaks the index.
bool hasDocument(const QSqlDatabase& db, qint64 friendId)
{
    Statement query(db, QStringLiteral("SELECT 1 FROM 检索词_docsize WHERE id = ?"));
    query.bind(friendId).exec();
    return query.next();
}

void deleteDocument(const QSqlDatabase& db, qint64 friendId, const std::vector<Value>& values)
{
    const QString document = contactDocument(values);
    if (!document.isEmpty() && hasDocument(db, friendId))
        Statement(db,
                  QStringLiteral("INSERT INTO 检索词 (检索词, rowid, 码) VALUES ('delete', ?, ?)"))
            .bind(friendId)
            .bind(document)
            .exec();
}

std::optional<QString> foldedValue(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional(foldFullWidth(value.toString()));
}

using ContactValues = std::vector<std::pair<qint64, std::vector<Value>>>;

// The values of every field of the contacts with ids from low to high, as LIKE reads them
// and folded, by contact.
ContactValues readValues(const QSqlDatabase& db, qint64 low, qint64 high)
{
    ContactValues contacts;
    QList<qint64> numbers;
    QStringList selected = {kContactId};
    const FieldNumbers known = fieldNumbers(db);
    for (const QString& column : fieldColumnNames(db)) {
        const qint64 number = numberOfField(db, known, column);
        if (number < 0)
            continue; // searched by a scan of its values
        numbers << number;
        selected << searchedColumn(column);
    }
    Statement query(db, QStringLiteral("SELECT %1 FROM 通讯录表 WHERE 联系人ID BETWEEN ? AND ?")
                            .arg(selected.join(QStringLiteral(", "))));
    query.bind(low).bind(high).exec();
    while (query.next()) {
        std::vector<Value> values;
        for (int i = 0; i < numbers.size(); ++i)
            values.push_back({numbers.at(i), foldedValue(query.value(i + 1))});
        contacts.emplace_back(query.value(0).toLongLong(), std::move(values));
    }
    return contacts;
}

// The contact's values as 通讯录表 holds them now; none for a contact that is not there.
std::vector<Value> contactValues(const QSqlDatabase& db, qint64 friendId)
{
    ContactValues contacts = readValues(db, friendId, friendId);
    return contacts.empty() ? std::vector<Value>() : std::move(contacts.front().second);
}

void removeDocument(const QSqlDatabase& db, qint64 friendId)
{
    deleteDocument(db, friendId, contactValues(db, friendId));
}

void addDocument(const QSqlDatabase& db, qint64 friendId)
{
    insertDocument(db, friendId, contactValues(db, friendId));
}

// The field's tokens stay in the documents: its number is never searched again, and taking
// them out would write every contact's document anew.
void removeField(const QSqlDatabase& db, const QString& fieldName)
{
    Statement(db, QStringLiteral("DELETE FROM 检索字段表 WHERE 字段名 = ?")).bind(fieldName).exec();
}

bool kindChanged(const FieldRetyped& field)
{
    return field.oldKind.typeCode != field.newKind.typeCode ||
           field.oldKind.size != field.newKind.size;
}

// A retype that may change the values would write every contact's document anew, holding the
// book for minutes in a large one while other copies wait; instead the field leaves the
// index and is searched by a scan of its values. Its number turns negative, so its old tokens
// are never searched again and no number is given twice.
void retypeField(const QSqlDatabase& db, const FieldRetyped& field)
{
    Statement(db, QStringLiteral("UPDATE 检索字段表 SET 字段名 = ? WHERE 字段名 = ?"))
        .bind(field.newName)
        .bind(field.oldName)
        .exec();
    if (kindChanged(field))
        Statement(db,
                  QStringLiteral("UPDATE 检索字段表 SET 字段号 = -abs(字段号) WHERE 字段名 = ?"))
            .bind(field.newName)
            .exec();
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
    // Only whether a value holds a token counts, so the index keeps no positions and no copy of
    // the text; the sizes it keeps tell which contacts have a document.
    execFixed(db, QStringLiteral("CREATE VIRTUAL TABLE 检索词 USING fts5(码, content='', "
                                 "tokenize='ascii', detail='none')"));
}

void SearchIndex::fill(const QSqlDatabase& db, qint64 low, qint64 high) const
{
    for (const auto& [friendId, values] : readValues(db, low, high))
        insertDocument(db, friendId, values);
}

void SearchIndex::prepare(const QSqlDatabase& db, const ContactChange& change) const
{
    std::visit(Overloaded{
                   [&](const ContactEdited& edited) { removeDocument(db, edited.friendId); },
                   [&](const ContactDeleted& deleted) { removeDocument(db, deleted.friendId); },
                   [](const auto&) {},
               },
               change);
}

void SearchIndex::follow(const QSqlDatabase& db, const ContactChange& change) const
{
    std::visit(Overloaded{
                   [&](const ContactAdded& added) { addDocument(db, added.friendId); },
                   [&](const ContactEdited& edited) { addDocument(db, edited.friendId); },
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
    QSet<qint64> ids;
    qint64 low = added.front().friendId;
    qint64 high = low;
    for (const ContactAdded& contact : added) {
        ids.insert(contact.friendId);
        low = std::min(low, contact.friendId);
        high = std::max(high, contact.friendId);
    }
    // One read for the whole group instead of one per contact.
    for (const auto& [friendId, values] : readValues(db, low, high))
        if (ids.contains(friendId))
            insertDocument(db, friendId, values);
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
    const QList<uint> chars = asciiLower(folded).toUcs4();
    const bool wildcards = folded.contains(QLatin1Char('%')) || folded.contains(QLatin1Char('_'));
    const QString value = needsFoldedValues(chars)
                              ? QStringLiteral("qinghe_fold(%1)").arg(searchedColumn(fieldName))
                              : searchedColumn(fieldName);
    // One character or a pair is a token itself: what the index finds is the answer.
    if (*number >= 0 && !wildcards && !chars.isEmpty() && chars.size() <= 2)
        return collect(db,
                       QStringLiteral("SELECT count(qinghe_collect(?, rowid)) FROM 检索词 WHERE "
                                      "检索词 MATCH ?"),
                       {}, {quotedToken(tokenAt(*number, chars, 0, chars.size() == 2))});
    const QStringList tokens = *number < 0 ? QStringList() : literalTokens(*number, chars);
    // Only wildcards, or a retyped field, which is not in the index: the field's values are
    // searched one by one.
    if (tokens.isEmpty())
        return collect(db,
                       QStringLiteral("SELECT count(CASE WHEN %1 LIKE ? THEN qinghe_collect(?, "
                                      "联系人ID) END) FROM 通讯录表")
                           .arg(value),
                       {pattern}, {});
    // The contacts whose value holds the tokens of every literal run, checked with LIKE.
    return collect(db,
                   QStringLiteral("SELECT count(CASE WHEN %1 LIKE ? THEN qinghe_collect(?, "
                                  "检索词.rowid) END) FROM 检索词 CROSS JOIN 通讯录表 ON "
                                  "通讯录表.联系人ID = 检索词.rowid WHERE 检索词 MATCH ?")
                       .arg(value),
                   {pattern}, {tokens.join(QLatin1Char(' '))});
}

} // namespace store
