#include "SqliteExtras.h"

#include "StoreError.h"
#include "ValueText.h"

#include <QSqlDriver>
#include <QSqlResult>

#include <sqlite3.h>

namespace store {

namespace {

QString argumentText(sqlite3_value* value)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
    return QString::fromUtf16(text, sqlite3_value_bytes16(value) / qsizetype(sizeof(char16_t)));
}

// The value as the Qt driver would hand it to a reader.
QVariant storedVariant(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return qint64(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    default:
        return argumentText(value);
    }
}

void setResult(sqlite3_context* context, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_result_null(context);
    } else if (value.typeId() == QMetaType::Int) {
        sqlite3_result_int64(context, value.toInt());
    } else {
        const QString text = value.toString();
        sqlite3_result_text16(context, text.utf16(), int(text.size() * sizeof(char16_t)),
                              SQLITE_TRANSIENT);
    }
}

// No exception may cross into SQLite: a failed conversion becomes the statement's error.
void convertValue(sqlite3_context* context, int, sqlite3_value** args)
{
    try {
        const QString text = valueText(storedVariant(args[0]), sqlite3_value_int(args[1]));
        const ColumnKind kind{sqlite3_value_int(args[2]), sqlite3_value_int(args[3])};
        setResult(context, storedValue(text, kind, argumentText(args[4])));
    } catch (const StoreError& error) {
        sqlite3_result_error16(context, error.message().utf16(),
                               int(error.message().size() * sizeof(char16_t)));
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

// The driver's own handle behind a Qt object, checked to be the SQLite one.
template <typename Handle> Handle* sqliteHandle(const QVariant& handle, const char* typeName)
{
    if (qstrcmp(handle.typeName(), typeName) != 0)
        throw StoreError(QStringLiteral("数据库连接不是 SQLite"));
    return *static_cast<Handle* const*>(handle.data());
}

} // namespace

void registerValueConversion(const QSqlDatabase& db)
{
    sqlite3* connection = sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*");
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(connection, "qinghe_convert", 5, flags, nullptr, &convertValue,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(connection)));
}

int likePatternLimit(const QSqlDatabase& db)
{
    sqlite3* connection = sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*");
    return sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
}

qint64 changesMade(const QSqlDatabase& db)
{
    return sqlite3_total_changes64(sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*"));
}

QString declaredResultType(const QSqlQuery& query, int column)
{
    sqlite3_stmt* statement = sqliteHandle<sqlite3_stmt>(query.result()->handle(), "sqlite3_stmt*");
    const auto* type = static_cast<const char16_t*>(sqlite3_column_decltype16(statement, column));
    return type ? QString::fromUtf16(type) : QString();
}

bool inTransaction(const QSqlDatabase& db)
{
    sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
    return handle && sqlite3_get_autocommit(handle) == 0;
}

} // namespace store
