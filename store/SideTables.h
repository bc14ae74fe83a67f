#pragma once

#include "ValueText.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

// The tables the store keeps beside 通讯录表 (pinyin readings, UIDs, …): data of the store's
// own about each contact, never a user field. Each is one SideTable, listed once in
// SideTables.cpp; the store's writes tell all of them what changed through
// keepSideTablesInStep(), inside the write's own transaction, and opening a book makes and
// fills any that are missing. All functions raise StoreError.
namespace store {

// How far a long piece of work has come: done of total steps.
using Progress = std::function<void(qint64 done, qint64 total)>;

struct WrittenValue
{
    QString column;
    QString text;
};

// What a write did to the contacts. A change with values names only the columns written.
struct ContactAdded
{
    qint64 friendId;
    int friendTypeId;
    QList<WrittenValue> values;
    QString uid; // the identity the contact comes with (an imported card's); empty: a new one
};

struct ContactEdited
{
    qint64 friendId;
    int friendTypeId;
    QList<WrittenValue> values;
};

struct ContactDeleted
{
    qint64 friendId;
};

// A field renamed, retyped or both; a plain rename has equal kinds.
struct FieldRetyped
{
    QString oldName;
    ColumnKind oldKind;
    QString newName;
    ColumnKind newKind;
};

struct FieldDeleted
{
    QString name;
};

// The display order of the fields changed; leadingBefore was the first field before.
struct FieldsReordered
{
    QString leadingBefore;
};

struct CategoryRenamed
{
    int friendTypeId;
};

struct CategoryDeleted
{
    int friendTypeId;
};

// The book was replaced by a copy of a backup, already brought up to date. madeAnew names the
// side tables that the backup lacked and the upgrade filled; current is a read-only
// connection to the book as it was before, invalid when that book did not open.
struct ContactsRestored
{
    QStringList madeAnew;
    QSqlDatabase current;
};

using ContactChange =
    std::variant<ContactAdded, ContactEdited, ContactDeleted, FieldRetyped, FieldDeleted,
                 FieldsReordered, CategoryRenamed, CategoryDeleted, ContactsRestored>;

// The handlers of a follow(), one per change the table has a part in, the last one taking
// every other: std::visit(Overloaded{..., [](const auto&) {}}, change).
template <typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// Clang before 17 deduces no aggregate's arguments by itself.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// One table beside 通讯录表. A new one is a subclass listed in SideTables.cpp; a book that
// lacks it gets it made and filled at its next open.
class SideTable
{
public:
    virtual ~SideTable() = default;

    // The table's name; a book that has a table of this name has this side table.
    virtual QString name() const = 0;
    // Makes the table and whatever it needs (indexes, triggers) in a book without it.
    virtual void create(const QSqlDatabase& db) const = 0;
    // Adds the rows of the contacts with ids from low to high, which have none yet.
    virtual void fill(const QSqlDatabase& db, qint64 low, qint64 high) const = 0;
    // Reads what a change is about to replace, before the write; most tables need nothing.
    virtual void prepare(const QSqlDatabase&, const ContactChange&) const {}
    // Brings the table in step with a change of the contacts; changes it has no part in are
    // passed over.
    virtual void follow(const QSqlDatabase& db, const ContactChange& change) const = 0;
    // Follows contacts added together, in order of their ids; one at a time unless the table
    // does better with many.
    virtual void followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const;
};

// The hooks of every contact write, both inside the write's transaction: before an edit, a
// delete or a retype, readySideTablesFor() lets each side table read what the write replaces;
// after every write, keepSideTablesInStep() tells each what changed.
void readySideTablesFor(const QSqlDatabase& db, const ContactChange& change);
void keepSideTablesInStep(const QSqlDatabase& db, const ContactChange& change);
// The same for contacts added together: the rows of a whole import step at once.
void keepSideTablesInStep(const QSqlDatabase& db, const QList<ContactAdded>& added);

// Brings a book up to this program's version at open: in one transaction makes the shipped
// schema's missing indexes and makes and fills every missing side table, a thousand contacts
// at a time, telling progress as it goes.
// Writes nothing to a book that is up to date; refuses one of a newer version.
void upgradeBook(const QSqlDatabase& db, const Progress& progress);

bool hasTable(const QSqlDatabase& db, const QString& name);

// The side tables a book lacks, by name.
QStringList missingSideTables(const QSqlDatabase& db);

// Makes every side table in a new, empty book and marks the book as of this version.
void createSideTables(const QSqlDatabase& db);

// Runs work over every contact in steps of a thousand by id, low to high, telling progress
// after each; with little memory however large the book.
void forEachContactStep(const QSqlDatabase& db, const Progress& progress,
                        const std::function<void(qint64 low, qint64 high)>& work);

} // namespace store
