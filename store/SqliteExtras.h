#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <vector>

// What the store asks of SQLite beyond what the Qt driver offers.
namespace store {

// Registers the SQL function qinghe_convert(value, source type code, destination type code,
// destination size, field name) on the connection: the value's text form written into the
// destination kind, exactly as a contact write converts it, so a retype runs as one UPDATE.
// A value that does not convert fails the statement with the write's message.
void registerValueConversion(const QSqlDatabase& db);

// Registers qinghe_pinyin_match(readings, text) on the connection: whether a pinyin search
// text spells some of a value's readings.
void registerPinyinMatch(const QSqlDatabase& db);

// Registers qinghe_pinyin_found<term>(contact id) on the connection: whether the id is one of
// the given ones, the contacts that search term found by pinyin. Registering the same term
// again replaces them. Answers faster than SQLite's IN on a table holds them.
void registerFoundContacts(const QSqlDatabase& db, int term, std::vector<qint64> ids);

// The longest LIKE pattern the connection takes, in UTF-8 bytes.
int likePatternLimit(const QSqlDatabase& db);

// The declared type of a result column that names a table column; null text for any other
// expression (SQLite reads a double-quoted name that is no column as a text literal).
QString declaredResultType(const QSqlQuery& query, int column);

// True while the connection is inside a transaction.
bool inTransaction(const QSqlDatabase& db);
// Rows this connection has inserted, changed or deleted since it opened, counted by SQLite.
qint64 changesMade(const QSqlDatabase& db);

} // namespace store
