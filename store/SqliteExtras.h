#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// What the store asks of SQLite beyond what the Qt driver offers.
namespace store {

// Registers the SQL function qinghe_convert(value, source type code, destination type code,
// destination size, field name) on the connection: the value's text form written into the
// destination kind, exactly as a contact write converts it, so a retype runs as one UPDATE.
// A value that does not convert fails the statement with the write's message.
void registerValueConversion(const QSqlDatabase& db);

// Registers the SQL functions of pinyin search on the connection:
// qinghe_pinyin_readings(value), the readings of a value's text or NULL when it has none, and
// qinghe_pinyin_match(readings, text), whether a search text spells some of the readings.
void registerPinyinFunctions(const QSqlDatabase& db);

// The declared type of a result column that names a table column; null text for any other
// expression (SQLite reads a double-quoted name that is no column as a text literal).
QString declaredResultType(const QSqlQuery& query, int column);

} // namespace store
