/*
 * Changes the user-definable columns of the contact table 通讯录表 and keeps the catalogue 资料分类对照表,
 * which gives a column its category and display position, in agreement with them. AddField,
 * DeleteField and ModifyField check their input first, then open a transaction and call the small
 * helpers at the top, which throw StoreError when a statement fails. The exception leaves the
 * transaction's scope, which rolls the work back, before the handler reports it and returns false.
 * Deleting, retyping and reordering also hand a description of the change to keepSideTablesInStep
 * within the same transaction.
 */
#include "DataModule.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "NameRules.h"
#include "SideTables.h"
#include "SqliteExtras.h"
#include "StoreError.h"

#include <QSet>

using store::kTemporaryColumn;
using store::quoteIdentifier;
using store::Statement;

namespace {

const QString kMsgTypes = QStringLiteral("资料分类表");
const QString kMsgTypeId = QStringLiteral("分类ID");

void addColumn(const QSqlDatabase& db, const QString& name, const QString& type)
{
    // A column definition cannot take bound values, so name and type become part of the SQL text.
    // One arg() call fills both, so a name that itself contains %2 is not filled in again.
    store::execFixed(db, QStringLiteral("ALTER TABLE 通讯录表 ADD COLUMN %1 %2 NULL")
                             .arg(quoteIdentifier(name), type));
}

void dropColumn(const QSqlDatabase& db, const QString& name)
{
    store::execFixed(
        db, QStringLiteral("ALTER TABLE 通讯录表 DROP COLUMN %1").arg(quoteIdentifier(name)));
}

// The catalogue refers to a column by its name as text, so nothing in SQLite ties the two
// together: whoever adds, drops or renames a column must change the catalogue too.
void insertCatalogueRow(const QSqlDatabase& db, const QString& name, int msgTypeId, int position)
{
    Statement insert(
        db,
        QStringLiteral("INSERT INTO 资料分类对照表 (字段名, 分类ID, 显示次序) VALUES (?, ?, ?)"));
    insert.bind(name).bind(msgTypeId).bind(position).exec();
}

void deleteCatalogueRows(const QSqlDatabase& db, const QString& name)
{
    Statement(db, QStringLiteral("DELETE FROM 资料分类对照表 WHERE 字段名 = ?")).bind(name).exec();
}

// One past the highest position in use: 0, 1 and 4 give 5, and an empty catalogue gives 0. Gaps
// are not filled.
int nextPosition(const QSqlDatabase& db)
{
    Statement query(
        db, QStringLiteral("SELECT 显示次序 FROM 资料分类对照表 ORDER BY 显示次序 DESC LIMIT 1"));
    query.exec();
    return query.next() ? query.value(0).toInt() + 1 : 0;
}

// A field without a catalogue row gets 0, the same answer as a field in first place.
int positionOf(const QSqlDatabase& db, const QString& name)
{
    Statement query(db, QStringLiteral("SELECT 显示次序 FROM 资料分类对照表 WHERE 字段名 = ?"));
    query.bind(name).exec();
    return query.next() ? query.value(0).toInt() : 0;
}

// Every contact's value moves from source to destination through its text form, with the
// same conversions as a write, in one statement; one value that does not convert fails the
// whole change.
void copyValues(const QSqlDatabase& db, const QString& source, const QString& destination,
                const store::ColumnKind& destinationKind, const QString& fieldName)
{
    const int sourceType = store::findColumn(store::contactColumns(db), source).kind.typeCode;
    // Must come before the statement below is prepared, because SQLite looks up the functions a
    // statement names while compiling it.
    store::registerValueConversion(db);
    // NULL values are left out; the new column already holds NULL in those rows.
    Statement copy(db, QStringLiteral("UPDATE 通讯录表 SET %1 = qinghe_convert(%2, ?, ?, ?, ?) "
                                      "WHERE %2 IS NOT NULL")
                           .arg(quoteIdentifier(destination), quoteIdentifier(source)));
    // Binding order follows the placeholders: kind to read, kind to write, size, and the name for
    // messages.
    copy.bind(sourceType).bind(destinationKind.typeCode).bind(destinationKind.size).bind(fieldName);
    copy.exec();
}

// The destination of a move, worked out in full before the source column is touched, because its
// position can no longer be looked up once the source's catalogue row is gone.
struct FieldMove
{
    QString type;
    store::ColumnKind kind;
    int msgTypeId;
    // The old field's display position, so a retyped or renamed field stays where it was in the
    // order.
    int position;
    QString fieldName; // the name the user knows the field by, for conversion messages
};

// The order matters: the destination must exist before values are copied, and the source may go
// only once they have been. Source and destination must differ, since a table cannot hold two
// columns of one name. It relies on the caller's transaction to undo the earlier steps if a value
// fails to convert.
void moveField(const QSqlDatabase& db, const QString& source, const QString& destination,
               const FieldMove& move)
{
    addColumn(db, destination, move.type);
    insertCatalogueRow(db, destination, move.msgTypeId, move.position);
    copyValues(db, source, destination, move.kind, move.fieldName);
    deleteCatalogueRows(db, source);
    dropColumn(db, source);
}

void renameField(const QSqlDatabase& db, const QString& oldName, const QString& newName)
{
    store::execFixed(db, QStringLiteral("ALTER TABLE 通讯录表 RENAME COLUMN %1 TO %2")
                             .arg(quoteIdentifier(oldName), quoteIdentifier(newName)));
    Statement rename(db, QStringLiteral("UPDATE 资料分类对照表 SET 字段名 = ? WHERE 字段名 = ?"));
    rename.bind(newName).bind(oldName).exec();
}

// An empty text means the name is acceptable; anything else becomes the exception that the calling
// method reports.
void refuseName(const QString& problem)
{
    if (!problem.isEmpty())
        throw StoreError(problem);
}

} // namespace

// Appends to what the list already holds and ignores a null list. Unlike the changing methods it
// catches nothing, so a StoreError reaches the caller.
void TDM::GetFieldList(QStringList* list)
{
    if (list)
        list->append(store::catalogueFields(db(), 0));
}

// The list stays as it was when the name is empty or the category lookup gives a negative id.
void TDM::GetMsgTypeFieldList(QStringList* list, const QString& msgTypeName)
{
    if (!list || msgTypeName.isEmpty())
        return;
    const int msgTypeId = categoryId(kMsgTypes, kMsgTypeId, msgTypeName);
    if (msgTypeId < 0)
        return;
    list->append(store::catalogueFields(db(), msgTypeId));
}

int TDM::GetFieldDef(const QString& fieldName, int& size)
{
    const store::ColumnKind kind = store::findColumn(store::contactColumns(db()), fieldName).kind;
    size = kind.size;
    return kind.typeCode;
}

// Category, name and type are all checked before the transaction begins, so refused input never
// takes the write lock. An unknown category returns false without passing through the handler
// below.
bool TDM::AddField(const QString& fieldName, const QString& msgTypeName, int typeCode, int size)
{
    try {
        const int msgTypeId = categoryId(kMsgTypes, kMsgTypeId, msgTypeName);
        if (msgTypeId < 0)
            return false;
        refuseName(store::fieldNameProblem(fieldName));
        const QString type = store::declaredType(typeCode, size);
        store::Transaction transaction(db());
        // Read inside the transaction, whose write lock keeps another connection from taking the
        // same position before the row is inserted.
        const int position = nextPosition(db());
        addColumn(db(), fieldName, type);
        insertCatalogueRow(db(), fieldName, msgTypeId, position);
        transaction.commit();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("增加新字段失败，原因："), error.message());
        return false;
    }
}

bool TDM::DeleteField(const QString& fieldName)
{
    try {
        refuseName(store::storedFieldNameProblem(fieldName));
        // Runs before the transaction opens, while the field and its values are still in place. A
        // StoreError from here ends the deletion with nothing changed.
        backUpBeforeChange();
        store::Transaction transaction(db());
        deleteCatalogueRows(db(), fieldName);
        dropColumn(db(), fieldName);
        store::keepSideTablesInStep(db(), store::FieldDeleted{fieldName});
        transaction.commit();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("删除字段失败，原因："), error.message());
        return false;
    }
}

// Covers a new type, a new name and a new category in one go; the work is in retypeField, and this
// method supplies the checks, the backup and the transaction around it.
bool TDM::ModifyField(const QString& oldName, const QString& newName, const QString& msgTypeName,
                      int typeCode, int size)
{
    try {
        const int msgTypeId = categoryId(kMsgTypes, kMsgTypeId, msgTypeName);
        if (msgTypeId < 0)
            return false;
        refuseName(store::storedFieldNameProblem(oldName));
        // Retyped under its own name, a field of an older database keeps whatever name it has.
        if (newName != oldName)
            refuseName(store::fieldNameProblem(newName));
        store::declaredType(typeCode, size); // a size no field takes is refused before the backup
        backUpBeforeChange();
        store::Transaction transaction(db());
        retypeField(oldName, newName, msgTypeId, typeCode, size);
        transaction.commit();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("更新字段失败，原因："), error.message());
        return false;
    }
}

// Must run inside the caller's transaction, as it consists of many statements that are only valid
// together. SQLite cannot change a column's type in place, hence the new column that takes over
// the old one's values.
void TDM::retypeField(const QString& oldName, const QString& newName, int msgTypeId, int typeCode,
                      int size)
{
    // Read now because the old column no longer exists when the side tables are brought into step.
    const store::ColumnKind oldKind = store::findColumn(store::contactColumns(db()), oldName).kind;
    // The size counts for WideString alone: WideString with 40 gives a kind of size 40, while
    // another type called with 40 gives size 0.
    const FieldMove move{store::declaredType(typeCode, size),
                         {typeCode, typeCode == FieldType::WideString ? size : 0},
                         msgTypeId,
                         positionOf(db(), oldName),
                         newName};
    const store::FieldRetyped retyped{oldName, oldKind, newName, move.kind};
    // Goes before the move and keepSideTablesInStep after it; both get the same description, with
    // the kind before and after.
    store::readySideTablesFor(db(), retyped);
    // The same name takes two passes: out to the temporary column with the new kind,
    // then back under the field's name.
    if (oldName == newName) {
        // For a field A this adds the temporary column, converts A's values into it and drops A;
        // the rename then gives column and catalogue row the name A again. The values are
        // converted once, in the first pass.
        moveField(db(), oldName, kTemporaryColumn, move);
        renameField(db(), kTemporaryColumn, newName);
    } else {
        moveField(db(), oldName, newName, move);
    }
    store::keepSideTablesInStep(db(), retyped);
}

// Throws for a field without a catalogue row, where positionOf would answer 0.
int TDM::fieldMsgTypeId(const QString& fieldName)
{
    Statement query(db(), QStringLiteral("SELECT 分类ID FROM 资料分类对照表 WHERE 字段名 = ?"));
    query.bind(fieldName).exec();
    if (!query.next())
        throw StoreError(QStringLiteral("字段“%1”不在资料分类里").arg(fieldName));
    return query.value(0).toInt();
}

// Tells how many contacts would lose text if the field were cut to this size. With size 4 a value
// of five characters counts and one of four does not. A size that isTextSize rejects gives 0
// without a query.
int TDM::CountValuesCut(const QString& fieldName, int size)
{
    if (!store::isTextSize(size))
        return 0;
    const store::Column column = store::findColumn(store::contactColumns(db()), fieldName);
    store::registerValueConversion(db());
    // A value's text form, as a retype converts it before cutting it to the size.
    Statement count(db(), QStringLiteral("SELECT count(*) FROM 通讯录表 "
                                         "WHERE length(qinghe_convert(%1, ?, ?, 0, ?)) > ?")
                              .arg(quoteIdentifier(column.name)));
    count.bind(column.kind.typeCode).bind(FieldType::Memo).bind(fieldName).bind(size).exec();
    return count.next() ? count.value(0).toInt() : 0;
}

// Only the category id changes; the display position stays, and the column itself is not touched.
// A single statement is atomic by itself, so there is no explicit transaction.
bool TDM::MoveFieldToMsgType(const QString& fieldName, const QString& msgTypeName)
{
    const int msgTypeId = categoryId(kMsgTypes, kMsgTypeId, msgTypeName);
    if (msgTypeId < 0)
        return false;
    try {
        Statement move(db(),
                       QStringLiteral("UPDATE 资料分类对照表 SET 分类ID = ? WHERE 字段名 = ?"));
        move.bind(msgTypeId).bind(fieldName).exec();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("转移归类失败，原因："), error.message());
        return false;
    }
}

// A field's new position is its index in the list. Names missing from the catalogue are skipped
// but still use up their index: for A, X, B with X unknown, A gets 0 and B gets 2. Catalogued
// fields that the list leaves out keep their old position.
void TDM::SaveFieldOrder(const QStringList& list)
{
    QSet<QString> catalogued;
    {
        // The inner block destroys the statement, and so finishes the read, before the write
        // transaction begins.
        Statement query(db(), QStringLiteral("SELECT 字段名,显示次序 FROM 资料分类对照表"));
        query.exec();
        while (query.next())
            catalogued.insert(query.value(0).toString());
    }
    try {
        store::Transaction transaction(db());
        // Has to be read before the updates, which may put another field in first place.
        const QString leadingBefore = store::firstCatalogueField(db());
        {
            Statement update(
                db(), QStringLiteral("UPDATE 资料分类对照表 SET 显示次序 = ? WHERE 字段名 = ?"));
            for (int position = 0; position < list.size(); ++position) {
                if (!catalogued.contains(list.at(position)))
                    continue;
                // One prepared statement serves the whole loop: exec() sets the binding position
                // back, so each round binds from the first placeholder again.
                update.bind(position).bind(list.at(position));
                update.exec();
            }
        }
        store::keepSideTablesInStep(db(), store::FieldsReordered{leadingBefore});
        transaction.commit();
    } catch (const StoreError& error) {
        report(QStringLiteral("更改显示次序失败，原因："), error.message());
    }
}
