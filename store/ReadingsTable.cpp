#include "ReadingsTable.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "Pinyin.h"

#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

#include <limits>

namespace store {

namespace {

// Contacts whose readings one step of a first fill works out.
constexpr qint64 kFillStep = 5000;

bool hasReadingsTable(const QSqlDatabase& db)
{
    Statement query(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = '拼音表'"));
    query.exec();
    return query.next();
}

void createReadingsTable(const QSqlDatabase& db)
{
    // Field names match as SQLite matches column names: without regard to ASCII case.
    execFixed(db, QStringLiteral("CREATE TABLE 拼音表 (联系人ID INTEGER NOT NULL, 字段名 "
                                 "VARCHAR(255) COLLATE NOCASE NOT NULL, 读音 TEXT NOT NULL, "
                                 "PRIMARY KEY (联系人ID, 字段名)) WITHOUT ROWID"));
    execFixed(db, QStringLiteral("CREATE TRIGGER 拼音表_随联系人删除 AFTER DELETE ON 通讯录表 "
                                 "BEGIN DELETE FROM 拼音表 WHERE 联系人ID = OLD.联系人ID; END"));
}

QStringList fieldColumns(const QSqlDatabase& db)
{
    QStringList names;
    for (const Column& column : contactColumns(db))
        if (!isFixedColumn(column.name))
            names << column.name;
    return names;
}

// The readings of one column's values for the contacts with ids from low to high.
void fillColumn(const QSqlDatabase& db, const QString& column, qint64 low, qint64 high)
{
    // Materialized, so each value is read once, not once for the test and once for the row.
    Statement fill(db, QStringLiteral("WITH r(id, readings) AS MATERIALIZED (SELECT 联系人ID, "
                                      "qinghe_pinyin_readings(%1) FROM 通讯录表 WHERE 联系人ID "
                                      "BETWEEN ? AND ?) INSERT INTO 拼音表 (联系人ID, 字段名, 读音) "
                                      "SELECT id, ?, readings FROM r WHERE readings IS NOT NULL")
                           .arg(quoteIdentifier(column)));
    fill.bind(low).bind(high).bind(column).exec();
}

void fillEveryColumn(const QSqlDatabase& db, const Progress& progress)
{
    Statement range(db, QStringLiteral("SELECT min(联系人ID), max(联系人ID) FROM 通讯录表"));
    range.exec();
    if (!range.next() || range.value(0).isNull())
        return;
    const qint64 first = range.value(0).toLongLong();
    const qint64 last = range.value(1).toLongLong();
    const QStringList columns = fieldColumns(db);
    const qint64 steps = (last - first) / kFillStep + 1;
    const qint64 total = steps * columns.size();
    qint64 done = 0;
    if (progress)
        progress(done, total);
    for (const QString& column : columns) {
        for (qint64 low = first; low <= last; low += kFillStep) {
            fillColumn(db, column, low, low + kFillStep - 1);
            if (progress)
                progress(++done, total);
        }
    }
}

void deleteReadings(const QSqlDatabase& db, const QString& condition, const QVariantList& values)
{
    Statement remove(db, QStringLiteral("DELETE FROM 拼音表 WHERE ") + condition);
    for (const QVariant& value : values)
        remove.bind(value);
    remove.exec();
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
        fillEveryColumn(db, progress);
    }
    transaction.commit();
}

void writeReadings(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values)
{
    if (values.isEmpty())
        return;
    QStringList marks;
    QVariantList keys = {friendId};
    QStringList rows;
    QVariantList readings;
    for (const WrittenValue& value : values) {
        marks << QStringLiteral("?");
        keys << value.column;
        const QByteArray read = pinyinReadings(value.text);
        if (read.isEmpty())
            continue;
        rows << QStringLiteral("(?, ?, ?)");
        readings << friendId << value.column << QString::fromLatin1(read);
    }
    deleteReadings(db,
                   QStringLiteral("联系人ID = ? AND 字段名 IN (%1)").arg(marks.join(QLatin1Char(','))),
                   keys);
    if (rows.isEmpty())
        return;
    Statement insert(db, QStringLiteral("INSERT INTO 拼音表 (联系人ID, 字段名, 读音) VALUES ") +
                             rows.join(QStringLiteral(", ")));
    for (const QVariant& value : readings)
        insert.bind(value);
    insert.exec();
}

void refreshContactReadings(const QSqlDatabase& db, qint64 friendId)
{
    QList<WrittenValue> values;
    {
        Statement row(db, QStringLiteral("SELECT * FROM 通讯录表 WHERE 联系人ID = ?"));
        row.bind(friendId).exec();
        if (row.next()) {
            const QSqlRecord record = row.query().record();
            for (int i = 0; i < record.count(); ++i)
                if (!isFixedColumn(record.fieldName(i)))
                    values.append({record.fieldName(i), record.value(i).toString()});
        }
    }
    writeReadings(db, friendId, values);
}

void refreshFieldReadings(const QSqlDatabase& db, const QString& oldName, const QString& newName)
{
    deleteReadings(db, QStringLiteral("字段名 IN (?, ?)"), {oldName, newName});
    fillColumn(db, newName, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

void deleteFieldReadings(const QSqlDatabase& db, const QString& fieldName)
{
    deleteReadings(db, QStringLiteral("字段名 = ?"), {fieldName});
}

QString pinyinMatchTest()
{
    return QStringLiteral("EXISTS (SELECT 1 FROM 拼音表 WHERE 联系人ID = 通讯录表.联系人ID AND "
                          "字段名 = ? AND qinghe_pinyin_match(读音, ?))");
}

} // namespace store
