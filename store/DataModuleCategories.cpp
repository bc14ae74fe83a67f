/*
 * Keeps two category tables, one for contacts and one for information, through shared helpers that
 * take the table's name. The helpers let a StoreError pass; the public add, delete and rename
 * methods turn it into false, some after reporting its text, while the list and id look-ups leave
 * it to their caller. A deletion from either table asks for a backup first. Deleting or renaming a
 * contact category also brings the side tables in step, inside the same transaction.
 */
#include "DataModule.h"

#include "DbAccess.h"
#include "NameRules.h"
#include "SideTables.h"
#include "StoreError.h"

using store::Statement;

namespace {

const QString kFriendTypes = QStringLiteral("联系人分类表");
const QString kMsgTypes = QStringLiteral("资料分类表");

// Throws the problem as a StoreError, so a refused name leaves the add and rename methods the same
// way as a failed statement.
void refuseCategoryName(const QString& name)
{
    const QString problem = store::categoryNameProblem(name);
    if (!problem.isEmpty())
        throw StoreError(problem);
}

} // namespace

// Table names below are fixed texts of the schema; only the names from outside are bound.

void TDM::listCategories(const QString& table, QStringList* list)
{
    if (!list)
        return;
    Statement query(db(), QStringLiteral("SELECT * FROM %1").arg(table));
    query.exec();
    // The name is read by position, as the second column of SELECT *, so the tables' column order
    // matters. Names are appended to what the list already holds.
    while (query.next())
        list->append(query.value(1).toString());
}

bool TDM::addCategory(const QString& table, const QString& name)
{
    refuseCategoryName(name);
    Statement(db(), QStringLiteral("INSERT INTO %1 (类别名) VALUES (?)").arg(table))
        .bind(name)
        .exec();
    return true;
}

// True means that the statement ran: a name with no row deletes nothing and still gives true.
bool TDM::deleteCategory(const QString& table, const QString& name)
{
    Statement(db(), QStringLiteral("DELETE FROM %1 WHERE 类别名 = ?").arg(table)).bind(name).exec();
    return true;
}

bool TDM::renameCategory(const QString& table, const QString& oldName, const QString& newName)
{
    // A name of an older database may stay as it is.
    if (newName != oldName)
        refuseCategoryName(newName);
    Statement update(db(), QStringLiteral("UPDATE %1 SET 类别名 = ? WHERE 类别名 = ?").arg(table));
    update.bind(newName).bind(oldName).exec();
    return true;
}

// Gives -1 for an empty name, without a query, and for a name no row has. The tables name their id
// columns differently, hence idColumn.
int TDM::categoryId(const QString& table, const QString& idColumn, const QString& name)
{
    if (name.isEmpty())
        return -1;
    Statement query(db(),
                    QStringLiteral("SELECT %1 FROM %2 WHERE 类别名 = ?").arg(idColumn, table));
    query.bind(name).exec();
    return query.next() ? query.value(0).toInt() : -1;
}

void TDM::GetFriendTypeList(QStringList* list)
{
    listCategories(kFriendTypes, list);
}

bool TDM::AddFriendType(const QString& name)
{
    try {
        return addCategory(kFriendTypes, name);
    } catch (const StoreError&) {
        return false; // the caller shows its own message
    }
}

bool TDM::DeleteFriendType(const QString& name)
{
    // The caller says why a category cannot go; a backup that cannot be made is a reason
    // it cannot know.
    try {
        backUpBeforeChange();
    } catch (const StoreError& error) {
        report(QStringLiteral("删除分类失败，原因："), error.message());
        return false;
    }
    try {
        store::Transaction transaction(db());
        // Read before the row goes: afterwards the name would give -1, and the side tables could
        // not be told which category was deleted.
        const int id = GetFriendTypeId(name);
        deleteCategory(kFriendTypes, name);
        store::keepSideTablesInStep(db(), store::CategoryDeleted{id});
        transaction.commit();
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

bool TDM::RenameFriendType(const QString& oldName, const QString& newName)
{
    try {
        store::Transaction transaction(db());
        renameCategory(kFriendTypes, oldName, newName);
        // The id is looked up by the new name because the update above has already replaced the
        // old one.
        store::keepSideTablesInStep(db(), store::CategoryRenamed{GetFriendTypeId(newName)});
        transaction.commit();
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

int TDM::GetFriendTypeId(const QString& name)
{
    return categoryId(kFriendTypes, QStringLiteral("类别ID"), name);
}

void TDM::GetMsgTypeList(QStringList* list)
{
    listCategories(kMsgTypes, list);
}

bool TDM::AddMsgType(const QString& name)
{
    try {
        return addCategory(kMsgTypes, name);
    } catch (const StoreError& error) {
        report(QStringLiteral("加入分类失败，原因："), error.message());
        return false;
    }
}

bool TDM::DeleteMsgType(const QString& name)
{
    try {
        // Throws when the backup cannot be made, so the deletion is not reached.
        backUpBeforeChange();
        return deleteCategory(kMsgTypes, name);
    } catch (const StoreError& error) {
        report(QStringLiteral("删除分类失败，原因："), error.message());
        return false;
    }
}

bool TDM::RenameMsgType(const QString& oldName, const QString& newName)
{
    try {
        return renameCategory(kMsgTypes, oldName, newName);
    } catch (const StoreError& error) {
        report(QStringLiteral("更新分类失败，原因："), error.message());
        return false;
    }
}

int TDM::GetMsgTypeId(const QString& name)
{
    return categoryId(kMsgTypes, QStringLiteral("分类ID"), name);
}
