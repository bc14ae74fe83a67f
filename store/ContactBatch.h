#pragma once

#include "ContactTable.h"
#include "DataModule.h"
#include "DbAccess.h"
#include "Person.h"
#include "SideTables.h"
#include "SyncStateTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace store {

// A value its field cannot hold: too long, or not of the field's kind. Only this fault spoils
// one contact alone; any other failure of a batch spoils the whole batch.
class ValueError : public StoreError
{
public:
    using StoreError::StoreError;
};

// Many contacts, and the categories and fields they need, written in one transaction of the
// store's connection: nothing of it stays unless commit() runs, also when the process dies
// halfway. Fields and categories are made by the store's own operations, so their rules hold;
// their failures raise StoreError here instead of being reported.
class ContactBatch
{
public:
    enum class Backup { None, First };

    // Raises StoreError when the transaction cannot begin (another copy of the program writes).
    // Backup::First makes the automatic backup a change of the fields' kinds needs before the
    // transaction begins, unless the newest one holds the book as it is; raises StoreError,
    // changing nothing, when it cannot be made.
    explicit ContactBatch(TDM& dm, Backup backup = Backup::None);
    ~ContactBatch();
    Q_DISABLE_COPY_MOVE(ContactBatch)

    // The category of that name, made when the book has none.
    int friendTypeId(const QString& name);
    int msgTypeId(const QString& name);

    void addField(const QString& name, const QString& msgTypeName, int typeCode, int size);
    // Retypes an existing field, keeping its values and its information category; only a
    // batch made with Backup::First may.
    void retypeField(const QString& name, int typeCode, int size);
    // How many more fields the table takes: the engine's column limit less its columns.
    int fieldRoom() const;

    // Adds one contact in the category of that name (none when empty), made when the book has
    // none, with the UID given (a new one when empty), which no contact may have. Unlike an
    // edit on the page, a value is never cut: a text longer than its field, or one its field's
    // kind does not take, raises ValueError naming the field. A contact it replaces is
    // deleted in the same step. A ValueError comes before anything is written; any other
    // failure leaves the batch spoiled, and commit() then raises. Returns the new contact's
    // 联系人ID.
    qint64 addContact(const TPerson& person, const QString& friendTypeName, const QString& uid = {},
                      std::optional<qint64> replacing = {});
    // Writes the person's non-empty values over the contact's, and moves it to the category
    // of that name when one is given; the values the person lacks stay. Values are checked,
    // and failures spoil the batch, as in addContact.
    void updateContact(qint64 friendId, const TPerson& person, const QString& friendTypeName);
    // Makes the contact hold exactly the person's values: every field the person lacks or
    // leaves empty is emptied, and no category name takes it out of its category. Values are
    // checked, and failures spoil the batch, as in addContact.
    void replaceContact(qint64 friendId, const TPerson& person, const QString& friendTypeName);

    // The sync's record of what the server holds, written in this batch's transaction.
    void recordAgreed(qint64 friendId, const QString& href, const QString& etag,
                      const QString& card, int seenChanges);
    void forgetServerCard(qint64 friendId);
    void dropTombstone(const QString& href);
    void setSyncToken(const QString& book, const QString& token);
    void forgetSyncState();
    // Deletes a contact whose card the server deleted: it leaves no tombstone.
    void deleteContact(qint64 friendId);

    // Raises StoreError, keeping nothing, when a step failed halfway.
    void commit();

private:
    // The one insert statement, prepared again only when the contacts' field list changes.
    struct Insert;

    void prepareInsert(const QStringList& fieldNames);
    QVariantList checkedValues(const TPerson& person) const;
    // Writes the texts into the columns; whole: empty texts too, and an empty category name
    // takes the contact out of its category instead of leaving it where it is.
    void writeOver(qint64 friendId, const QList<Column>& columns, const QStringList& texts,
                   const QString& friendTypeName, bool whole);
    // The id of the category of that name, made when the book has none; 0 for no name.
    int categoryOf(const QString& friendTypeName);
    // Kept once the contact that needed it is written: a category made for a contact whose
    // step failed is undone with it.
    void rememberCategory(const QString& friendTypeName, int id);
    int categoryId(const QString& name, const QString& kind, int (TDM::*find)(const QString&),
                   bool (TDM::*add)(const QString&));
    StoreError reportedFailure(const QString& fallback);
    // The side rows of the contacts added since the last time; before any other write, which
    // may touch those contacts or the table's columns.
    void writeSideRows();
    // The connection for a write of the sync's record, once every contact added so far has
    // its side rows: the record is a side table too, and the write may name those contacts.
    const QSqlDatabase& settledDb();

    TDM& m_dm;
    StoreReporter m_outerReporter;
    QString m_reported;
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<Insert> m_insert;
    QHash<QString, int> m_friendTypes;
    bool m_backedUp = false;
    // A step that failed halfway left rows in the transaction. No savepoint per contact
    // undoes them: it would journal every page the contact's rows touch.
    bool m_spoiled = false;
    QList<ContactAdded> m_added; // contacts without their side rows yet
};

} // namespace store
