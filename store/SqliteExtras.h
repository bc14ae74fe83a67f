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

// Registers on the connection qinghe_pinyin_gather(key, readings, text, id), which adds the
// id to the FoundIds with that key when the pinyin search text spells some of the readings,
// qinghe_collect(key, id), which adds the id to them, qinghe_found(key, id), whether the
// id is one of them, and qinghe_fold(text), the text with its full-width forms folded.
void registerSearchFunctions(const QSqlDatabase& db);

// The most columns a table of this connection may have, as the engine was built.
int columnLimit(const QSqlDatabase& db);

// SQLite's change counter from the book's file header, read through the connection's own file:
// opening and closing the file beside SQLite would drop its locks. -1 when it cannot be read.
qint64 fileChangeCounter(const QSqlDatabase& db);

// Ids gathered once for the statements of one read, which test them with
// qinghe_found(key(), id) while this lives: a look-up costs less than SQLite's IN on a table
// holding them, and the statement's text stays the same, so it stays prepared. The ids come
// straight from SQLite, which costs far less than reading them through the driver.
class FoundIds
{
public:
    FoundIds();
    // Takes ids already sorted and each once.
    explicit FoundIds(std::vector<qint64> ids);
    ~FoundIds();
    Q_DISABLE_COPY_MOVE(FoundIds)

    qint64 key() const { return m_key; }
    void add(qint64 id);
    bool contains(qint64 id) const;
    qsizetype size() const { return qsizetype(m_ids.size()); }
    const std::vector<qint64>& ids() const { return m_ids; }

private:
    qint64 m_key;
    std::vector<qint64> m_ids; // sorted
};

// The longest LIKE pattern the connection takes, in UTF-8 bytes.
int likePatternLimit(const QSqlDatabase& db);

// The declared type of a result column that names a table column; null text for any other
// expression (SQLite reads a double-quoted name that is no column as a text literal).
QString declaredResultType(const QSqlQuery& query, int column);

// True while the connection is inside a transaction.
bool inTransaction(const QSqlDatabase& db);

// Taken before a read and compared later: equal marks mean the book is as it was read. Another
// connection's commit moves the data version, a write of this one the count of rows it has
// inserted, changed or deleted since it opened.
struct ChangeMark
{
    qint64 dataVersion = -1;
    qint64 changesMade = -1;
    bool operator==(const ChangeMark&) const = default;
};
ChangeMark changeMark(const QSqlDatabase& db);

// Copies every page of the source connection's database into the destination connection's
// through SQLite's online backup, in one step: the copy is one consistent snapshot of the
// source, also while another connection is writing to it. Raises StoreError with the reason.
void copyDatabase(const QSqlDatabase& source, const QSqlDatabase& destination);

} // namespace store
