#include "SqliteExtras.h"

#include "DbAccess.h"
#include "Pinyin.h"
#include "StoreError.h"
#include "TextFold.h"
#include "ValueText.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlResult>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// The FoundIds alive, by key; one thread, like the connections.
QHash<qint64, FoundIds*>& foundIdsByKey()
{
    static QHash<qint64, FoundIds*> found;
    return found;
}

// The key is the same for every row of a statement: it is looked up once and kept with the
// statement, which lets go of it when it is reset. Null for a key no FoundIds has.
FoundIds* foundIdsOf(sqlite3_context* context, sqlite3_value* key)
{
    auto* found = static_cast<FoundIds*>(sqlite3_get_auxdata(context, 0));
    if (!found) {
        found = foundIdsByKey().value(sqlite3_value_int64(key));
        if (found)
            sqlite3_set_auxdata(context, 0, found, nullptr);
    }
    return found;
}

// Whether the search text spells some of the readings. The text is the same for every row
// of a statement: it is read once and kept with the statement.
bool spells(sqlite3_context* context, sqlite3_value* readings, int textArgument,
            sqlite3_value* text)
{
    auto* query = static_cast<const PinyinQuery*>(sqlite3_get_auxdata(context, textArgument));
    std::unique_ptr<PinyinQuery> parsed;
    if (!query) {
        parsed = std::make_unique<PinyinQuery>(argumentText(text));
        query = parsed.get();
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(readings));
    const bool spelled = bytes && query->matches({bytes, size_t(sqlite3_value_bytes(readings))});
    // SQLite may let go of the kept text at once, so it is kept only after its use.
    if (parsed)
        sqlite3_set_auxdata(context, textArgument, parsed.release(),
                            [](void* kept) { delete static_cast<PinyinQuery*>(kept); });
    return spelled;
}

// qinghe_pinyin_gather(key, readings, text, id): one call per row for both the match and
// the gathering, which halves the calls of a search's scan of the readings.
void gatherSpelling(sqlite3_context* context, int, sqlite3_value** args)
{
    FoundIds* found = foundIdsOf(context, args[0]);
    if (!found) {
        sqlite3_result_error(context, "qinghe_pinyin_gather: no such key", -1);
        return;
    }
    try {
        const bool spelled = spells(context, args[1], 2, args[2]);
        if (spelled)
            found->add(sqlite3_value_int64(args[3]));
        sqlite3_result_int(context, spelled ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

void foldValue(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // Most values have nothing to fold: they go back as they came. The rest are folded as
    // UTF-8, sparing the trip through UTF-16 that a search over every contact pays per value.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    try {
        const std::optional<std::string> folded =
            bytes ? foldFullWidthUtf8({bytes, std::size_t(sqlite3_value_bytes(args[0]))})
                  : std::nullopt;
        if (!folded)
            sqlite3_result_value(context, args[0]);
        else
            sqlite3_result_text(context, folded->data(), int(folded->size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

void collectId(sqlite3_context* context, int, sqlite3_value** args)
{
    FoundIds* found = foundIdsOf(context, args[0]);
    if (!found) {
        sqlite3_result_error(context, "qinghe_collect: no such key", -1);
        return;
    }
    try {
        found->add(sqlite3_value_int64(args[1]));
        sqlite3_result_int(context, 1);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

void isFound(sqlite3_context* context, int, sqlite3_value** args)
{
    const FoundIds* found = foundIdsOf(context, args[0]);
    sqlite3_result_int(context, found && found->contains(sqlite3_value_int64(args[1])) ? 1 : 0);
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

int columnLimit(const QSqlDatabase& db)
{
    return sqlite3_limit(sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*"),
                         SQLITE_LIMIT_COLUMN, -1);
}

qint64 fileChangeCounter(const QSqlDatabase& db)
{
    sqlite3* connection = sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*");
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return -1;
    constexpr int kCounterOffset = 24;
    unsigned char bytes[4] = {};
    if (file->pMethods->xRead(file, bytes, sizeof bytes, kCounterOffset) != SQLITE_OK)
        return -1;
    return qint64(bytes[0]) << 24 | qint64(bytes[1]) << 16 | qint64(bytes[2]) << 8 | bytes[3];
}

void registerSearchFunctions(const QSqlDatabase& db)
{
    sqlite3* connection = sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*");
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(connection, "qinghe_pinyin_gather", 4, flags, nullptr,
                                   &gatherSpelling, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(connection, "qinghe_collect", 2, flags, nullptr, &collectId,
                                   nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(connection, "qinghe_found", 2, flags, nullptr, &isFound, nullptr,
                                   nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(connection, "qinghe_fold", 1, flags | SQLITE_DETERMINISTIC,
                                   nullptr, &foldValue, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(connection)));
}

FoundIds::FoundIds() : FoundIds(std::vector<qint64>()) {}

FoundIds::FoundIds(std::vector<qint64> ids) : m_ids(std::move(ids))
{
    static qint64 lastKey = 0;
    m_key = ++lastKey;
    foundIdsByKey().insert(m_key, this);
}

FoundIds::~FoundIds()
{
    foundIdsByKey().remove(m_key);
}

// Ids mostly come in ascending order, as a table's rows do.
void FoundIds::add(qint64 id)
{
    if (m_ids.empty() || m_ids.back() < id)
        m_ids.push_back(id);
    else if (const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id); *at != id)
        m_ids.insert(at, id);
}

bool FoundIds::contains(qint64 id) const
{
    return std::binary_search(m_ids.begin(), m_ids.end(), id);
}

int likePatternLimit(const QSqlDatabase& db)
{
    sqlite3* connection = sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*");
    return sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
}

ChangeMark changeMark(const QSqlDatabase& db)
{
    return {dataVersion(db),
            sqlite3_total_changes64(sqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*"))};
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

void copyDatabase(const QSqlDatabase& source, const QSqlDatabase& destination)
{
    sqlite3* from = sqliteHandle<sqlite3>(source.driver()->handle(), "sqlite3*");
    sqlite3* to = sqliteHandle<sqlite3>(destination.driver()->handle(), "sqlite3*");
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(to)));
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        throw StoreError(QString::fromUtf8(sqlite3_errstr(stepped)));
}

} // namespace store
