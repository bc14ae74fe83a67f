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
