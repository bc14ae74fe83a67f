/*
 * Writes a run of contacts, with the categories and fields they need, inside one transaction that
 * the constructor opens and only commit() keeps. Inserts share one prepared statement, and the
 * side-table rows of added contacts are queued in m_added and written in groups. Whatever could
 * touch those contacts or the table's columns therefore flushes the queue first, through
 * writeSideRows() or settledDb(). Values are checked before a contact's step writes anything; from
 * then until the step ends m_spoiled is true, so a step that throws halfway makes commit() refuse.
 */
#include "ContactBatch.h"

#include "DbAccess.h"
#include "SideTables.h"
#include "SqliteExtras.h"
#include "StoreError.h"
#include "SyncStateTable.h"
#include "ValueText.h"

#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace store {

namespace {

// New contacts whose side rows are written together: each side table writes many rows by one
// statement, in its own key order.
constexpr qsizetype kSideRowsStep = 256;

// Only a value that does not fit its field makes a card bad; every other failure stops the import.
QVariant strictValue(const QString& text, const Column& column)
{
    // Both callers run this before they set m_spoiled, so a caller that catches the ValueError can
    // skip the contact and go on with the batch.
    try {
        return wholeValue(text, column.kind, column.name);
    } catch (const StoreError& error) {
        throw ValueError(error.message());
    }
}

// Whether the contact's row holds the values already, compared as the column would store them.
bool rowHolds(const QSqlDatabase& db, qint64 friendId, const QStringList& columns,
              const QVariantList& values)
{
    // IS treats two NULLs as equal, where = would yield NULL and make a row with an empty field
    // look changed. The ID is bound first and then the values in column order, as the placeholders
    // stand in the SQL.
    QStringList tests;
    for (const QString& column : columns)
        tests << column + QStringLiteral(" IS ?");
    Statement query(db, QStringLiteral("SELECT 1 FROM 通讯录表 WHERE 联系人ID = ? AND ") +
                            tests.join(QStringLiteral(" AND ")));
    query.bind(friendId);
    for (const QVariant& value : values)
        query.bind(value);
    query.exec();
    return query.next();
}

} // namespace

struct ContactBatch::Insert
{
    // The names as the person gave them, compared to decide whether the statement can be reused.
    // Entry i of columns belongs to placeholder i + 1, since placeholder 0 is the category.
    QStringList fieldNames;
    QList<Column> columns;
    QSqlQuery query;
};

ContactBatch::ContactBatch(TDM& dm, Backup backup) : m_dm(dm), m_outerReporter(dm.reporter())
{
    if (backup == Backup::First) {
        m_dm.backUpBeforeChange();
        m_backedUp = true;
    }
    // The reporter is replaced only after the transaction exists: if this throws, the destructor
    // does not run, and nothing would put the outer reporter back.
    m_transaction = std::make_unique<Transaction>(m_dm.db());
    // The store's operations report their failures; inside a batch they become errors.
    m_dm.setReporter([this](const QString&, const QString& text) { m_reported = text; });
}

// The statement is finished and dropped before the transaction goes, so it is not still active
// when an uncommitted batch is undone. The outer reporter must come back because the one installed
// captures this object, while the TDM lives on.
ContactBatch::~ContactBatch()
{
    if (m_insert)
        m_insert->query.finish();
    m_insert.reset();
    m_transaction.reset();
    m_dm.setReporter(m_outerReporter);
}

// Takes the text the replaced reporter caught, or the fallback when there was none, and clears it
// so that a later failure cannot repeat an old reason. It returns the error; the caller throws it.
StoreError ContactBatch::reportedFailure(const QString& fallback)
{
    const QString reason = m_reported.isEmpty() ? fallback : m_reported;
    m_reported.clear();
    return StoreError(reason);
}

// A negative result of find means there is no such category. The add operation tells only success
// or failure, so the new ID is looked up by name afterwards.
int ContactBatch::categoryId(const QString& name, const QString& kind,
                             int (TDM::*find)(const QString&), bool (TDM::*add)(const QString&))
{
    const int id = (m_dm.*find)(name);
    if (id >= 0)
        return id;
    const QString failure = QStringLiteral("无法加入%1“%2”").arg(kind, name);
    if (!(m_dm.*add)(name))
        throw reportedFailure(failure);
    const int added = (m_dm.*find)(name);
    if (added < 0)
        throw StoreError(failure);
    return added;
}

int ContactBatch::friendTypeId(const QString& name)
{
    return categoryId(name, QStringLiteral("联系人类别"), &TDM::GetFriendTypeId,
                      &TDM::AddFriendType);
}

int ContactBatch::msgTypeId(const QString& name)
{
    return categoryId(name, QStringLiteral("资料分类"), &TDM::GetMsgTypeId, &TDM::AddMsgType);
}

// msgTypeId() is called for its effect alone: it makes the information category when the book has
// none, before AddField is given its name.
void ContactBatch::addField(const QString& name, const QString& msgTypeName, int typeCode, int size)
{
    writeSideRows();
    msgTypeId(msgTypeName);
    if (!m_dm.AddField(name, msgTypeName, typeCode, size))
        throw reportedFailure(QStringLiteral("无法增加字段“%1”").arg(name));
    m_insert.reset(); // the table has a new column
}

// The field's present information category is looked up and passed back in, which is how it
// survives the retyping.
void ContactBatch::retypeField(const QString& name, int typeCode, int size)
{
    if (!m_backedUp)
        throw StoreError(QStringLiteral("没有先备份，不能改字段“%1”的类型").arg(name));
    writeSideRows();
    m_insert.reset(); // the column is made anew
    m_dm.retypeField(name, name, m_dm.fieldMsgTypeId(name), typeCode, size);
}

int ContactBatch::fieldRoom() const
{
    return columnLimit(m_dm.db()) - int(contactColumns(m_dm.db()).size());
}

void ContactBatch::prepareInsert(const QStringList& fieldNames)
{
    // The comparison respects order: the same fields in another order prepare a new statement,
    // because values are bound by position.
    if (m_insert && m_insert->fieldNames == fieldNames)
        return;
    if (m_insert)
        m_insert->query.finish();
    auto insert = std::make_unique<Insert>();
    insert->fieldNames = fieldNames;
    const QList<Column> all = contactColumns(m_dm.db());
    // The category leads the list, so two fields give three names and the marks "?, ?, ?".
    QStringList names = {kContactCategory};
    for (const QString& field : fieldNames) {
        insert->columns << findColumn(all, field);
        names << quoteIdentifier(insert->columns.last().name);
    }
    QStringList marks;
    marks.fill(QStringLiteral("?"), names.size());
    insert->query = QSqlQuery(m_dm.db());
    if (!insert->query.prepare(
            QStringLiteral("INSERT INTO 通讯录表 (%1) VALUES (%2)")
                .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        throw StoreError(errorText(insert->query));
    m_insert = std::move(insert);
}

// Needs prepareInsert() to have run for this person, as the columns come from m_insert. A person
// with fewer values than fields gets empty text for the rest.
QVariantList ContactBatch::checkedValues(const TPerson& person) const
{
    QVariantList values;
    for (int i = 0; i < m_insert->columns.size(); ++i)
        values << strictValue(i < person.Values.size() ? person.Values.at(i) : QString(),
                              m_insert->columns.at(i));
    return values;
}

qint64 ContactBatch::addContact(const TPerson& person, const QString& friendTypeName,
                                const QString& uid, std::optional<qint64> replacing)
{
    prepareInsert(person.FieldNames);
    const QVariantList values = checkedValues(person);
    if (replacing)
        writeSideRows(); // the deletion takes the replaced contact's side rows along
    // The former state is kept and put back on success, not simply set to false, so a good contact
    // cannot clear the mark an earlier failed one left.
    const bool spoiledBefore = std::exchange(m_spoiled, true); // until every row is written
    if (replacing && !m_dm.DeleteFriend(int(*replacing)))
        throw reportedFailure(QStringLiteral("无法删除联系人 %1").arg(*replacing));
    const int category = categoryOf(friendTypeName);
    m_insert->query.bindValue(0, category);
    QList<WrittenValue> written;
    for (int i = 0; i < values.size(); ++i) {
        m_insert->query.bindValue(i + 1, values.at(i));
        written.append({m_insert->columns.at(i).name, values.at(i).toString()});
    }
    if (!m_insert->query.exec())
        throw StoreError(errorText(m_insert->query));
    // Read before any other insert on this connection, as those of the side tables, could change
    // the last inserted ID.
    const qint64 friendId = m_insert->query.lastInsertId().toLongLong();
    m_added.append(ContactAdded{friendId, category, written, uid});
    m_spoiled = spoiledBefore;
    rememberCategory(friendTypeName, category);
    // At 256 queued contacts the side rows go out together; a smaller remainder waits for the next
    // flush, at the latest the one in commit().
    if (m_added.size() >= kSideRowsStep)
        writeSideRows();
    return friendId;
}

// The insert statement is prepared only for its resolved column list; it is not executed here.
void ContactBatch::updateContact(qint64 friendId, const TPerson& person,
                                 const QString& friendTypeName)
{
    prepareInsert(person.FieldNames);
    writeOver(friendId, m_insert->columns, person.Values, friendTypeName, false);
}

void ContactBatch::replaceContact(qint64 friendId, const TPerson& person,
                                  const QString& friendTypeName)
{
    QList<Column> columns;
    QStringList texts;
    // Walks the table's columns rather than the person's fields, so that fields the person lacks
    // are listed too, with empty text. For columns A, B and C and a person with only B, the texts
    // are "", B's value and "".
    for (const Column& column : contactColumns(m_dm.db())) {
        if (isFixedColumn(column.name))
            continue;
        const auto given =
            std::find_if(person.FieldNames.cbegin(), person.FieldNames.cend(),
                         [&](const QString& name) { return sameIdentifier(name, column.name); });
        columns << column;
        texts << (given == person.FieldNames.cend()
                      ? QString()
                      : person.Values.value(given - person.FieldNames.cbegin()));
    }
    writeOver(friendId, columns, texts, friendTypeName, true);
}

void ContactBatch::writeOver(qint64 friendId, const QList<Column>& columns,
                             const QStringList& texts, const QString& friendTypeName, bool whole)
{
    // writtenColumns and values run in parallel, with the category at index 0 in both. With texts
    // "x", "" and "z" for A, B and C, an update writes the category, A and C, while a replacement
    // writes B as well.
    QStringList writtenColumns = {kContactCategory};
    QVariantList values = {QVariant()}; // the category, known inside the step
    QList<WrittenValue> written;
    for (int i = 0; i < columns.size(); ++i) {
        const QString text = texts.value(i);
        if (text.isEmpty() && !whole)
            continue;
        const Column& column = columns.at(i);
        values << strictValue(text, column);
        writtenColumns << quoteIdentifier(column.name);
        written.append({column.name, values.last().toString()});
    }
    writeSideRows(); // the contact may be one of them
    const bool spoiledBefore = std::exchange(m_spoiled, true);
    int category = categoryOf(friendTypeName);
    // categoryOf() gives 0 for an empty name, which in a replacement clears the category. An
    // update must leave it alone, so the current one is read and written back.
    if (friendTypeName.isEmpty() && !whole) {
        Statement current(m_dm.db(),
                          QStringLiteral("SELECT 类别ID FROM 通讯录表 WHERE 联系人ID = ?"));
        current.bind(friendId).exec();
        category = current.next() ? current.value(0).toInt() : 0;
    }
    values[0] = category;
    // A card read again as it was is no change: nothing is written, so neither the side tables
    // nor a sync, which would send the contact up again, see one.
    if (rowHolds(m_dm.db(), friendId, writtenColumns, values)) {
        // Nothing was left half done, so the mark is put back here too; otherwise an unchanged
        // card would make commit() refuse.
        m_spoiled = spoiledBefore;
        rememberCategory(friendTypeName, category);
        return;
    }
    const ContactEdited edited{friendId, category, written};
    // Runs while the row still holds its old values; keepSideTablesInStep() follows once the new
    // ones are in.
    readySideTablesFor(m_dm.db(), edited);
    // The join puts " = ?, " between the names and the pattern adds the last " = ?", so a, b and c
    // become "a = ?, b = ?, c = ?". The contact's ID is bound last, for the WHERE.
    Statement update(m_dm.db(), QStringLiteral("UPDATE 通讯录表 SET %1 = ? WHERE 联系人ID = ?")
                                    .arg(writtenColumns.join(QStringLiteral(" = ?, "))));
    for (const QVariant& value : std::as_const(values))
        update.bind(value);
    update.bind(friendId).exec();
    keepSideTablesInStep(m_dm.db(), edited);
    m_spoiled = spoiledBefore;
    rememberCategory(friendTypeName, category);
}

// Does not store what it finds or makes; callers do that through rememberCategory() once the
// contact is written.
int ContactBatch::categoryOf(const QString& friendTypeName)
{
    if (friendTypeName.isEmpty())
        return 0;
    const auto known = m_friendTypes.constFind(friendTypeName);
    return known != m_friendTypes.constEnd() ? *known : friendTypeId(friendTypeName);
}

void ContactBatch::rememberCategory(const QString& friendTypeName, int id)
{
    if (id != 0 && !friendTypeName.isEmpty())
        m_friendTypes.insert(friendTypeName, id);
}

void ContactBatch::recordAgreed(qint64 friendId, const QString& href, const QString& etag,
                                const QString& card, int seenChanges)
{
    // The store:: prefix is needed because the member function hides the free function of the same
    // name.
    store::recordAgreed(settledDb(), friendId, href, etag, card, seenChanges);
}

void ContactBatch::forgetServerCard(qint64 friendId)
{
    store::forgetServerCard(settledDb(), friendId);
}

void ContactBatch::dropTombstone(const QString& href)
{
    store::dropTombstone(settledDb(), href);
}

void ContactBatch::setSyncToken(const QString& book, const QString& token)
{
    store::setSyncToken(settledDb(), book, token);
}

void ContactBatch::forgetSyncState()
{
    store::forgetSyncState(settledDb());
}

void ContactBatch::deleteContact(qint64 friendId)
{
    // The server card is forgotten before the deletion, so that deleting the contact leaves no
    // tombstone for the sync to send.
    store::forgetServerCard(settledDb(), friendId);
    if (!m_dm.DeleteFriend(int(friendId)))
        throw reportedFailure(QStringLiteral("无法删除联系人 %1").arg(friendId));
}

void ContactBatch::writeSideRows()
{
    if (m_added.isEmpty())
        return;
    const bool spoiledBefore = std::exchange(m_spoiled, true);
    // The queue is emptied as it is handed over, so no contact's side rows are written twice. If
    // the call throws, those rows are lost from the queue, and m_spoiled stays true to stop the
    // commit.
    keepSideTablesInStep(m_dm.db(), std::exchange(m_added, {}));
    m_spoiled = spoiledBefore;
}

const QSqlDatabase& ContactBatch::settledDb()
{
    writeSideRows();
    return m_dm.db();
}

void ContactBatch::commit()
{
    // Comes before the check of m_spoiled, since the last queued side rows still belong to this
    // transaction. When either step throws, the transaction stays uncommitted and the destructor
    // drops it.
    writeSideRows();
    if (m_spoiled)
        throw StoreError(QStringLiteral("有联系人只写入了一半，这次写入的内容都没有保存"));
    if (m_insert)
        m_insert->query.finish();
    m_transaction->commit();
}

} // namespace store
