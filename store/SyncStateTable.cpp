/*
 * Keeps, in three tables, how each contact stands against a CardDAV server: a state row per
 * contact, a tombstone per deleted contact with an address, and one account row. Changes to the
 * book arrive through follow(), which raises the change counts that recordAgreed() later lowers by
 * what was sent. The UID is not stored in the state row but joined from 联系人标识表, so a contact
 * without a row there is missing from the reads and leaves no tombstone. An address of NULL marks
 * a contact without a card on the server.
 */
#include "SyncStateTable.h"

#include "DbAccess.h"

#include <variant>

namespace store {

namespace {

const QString kStateTable = QStringLiteral("同步状态表");

// The count starts at 1 so that a new contact is already a change to send. A row that exists keeps
// its address, ETag and count.
void insertRow(const QSqlDatabase& db, qint64 friendId)
{
    Statement insert(db, QStringLiteral("INSERT OR IGNORE INTO 同步状态表 (联系人ID, 本地修改) "
                                        "VALUES (?, 1)"));
    insert.bind(friendId).exec();
}

// The sum is made inside SQL, without reading the count first; a contact without a state row is
// passed over silently.
void countChange(const QSqlDatabase& db, qint64 friendId)
{
    Statement update(db, QStringLiteral("UPDATE 同步状态表 SET 本地修改 = 本地修改 + 1 WHERE "
                                        "联系人ID = ?"));
    update.bind(friendId).exec();
}

// Runs before the UID table lets the UID go, so the tombstone can name it.
void leaveTombstone(const QSqlDatabase& db, qint64 friendId)
{
    // This reads the state row, so it must run before the DELETE below. A contact without an
    // address leaves nothing, and a tombstone already at the same address is replaced instead of
    // failing on the primary key.
    Statement tombstone(db,
                        QStringLiteral("INSERT OR REPLACE INTO 同步墓碑表 (地址, UID, ETag) SELECT "
                                       "s.地址, u.UID, s.ETag FROM 同步状态表 s JOIN 联系人标识表 "
                                       "u USING (联系人ID) WHERE s.联系人ID = ? AND s.地址 IS NOT "
                                       "NULL"));
    tombstone.bind(friendId).exec();
    Statement remove(db, QStringLiteral("DELETE FROM 同步状态表 WHERE 联系人ID = ?"));
    remove.bind(friendId).exec();
}

// Contacts whose value is NULL or empty text are not counted. The query names the column by its
// new name, so the table must already carry that name when this runs.
void countChangeWhereValue(const QSqlDatabase& db, const QString& field)
{
    execFixed(db, QStringLiteral("UPDATE 同步状态表 SET 本地修改 = 本地修改 + 1 WHERE 联系人ID "
                                 "IN (SELECT 联系人ID FROM 通讯录表 WHERE %1 IS NOT NULL AND "
                                 "%1 <> '')")
                      .arg(quoteIdentifier(field)));
}

void countChangeInCategory(const QSqlDatabase& db, int friendTypeId)
{
    Statement update(db, QStringLiteral("UPDATE 同步状态表 SET 本地修改 = 本地修改 + 1 WHERE "
                                        "联系人ID IN (SELECT 联系人ID FROM 通讯录表 WHERE 类别ID "
                                        "= ?)"));
    update.bind(friendTypeId).exec();
}

void keepAfterRestore(const QSqlDatabase& db)
{
    // Addresses and ETags are left alone here; only the counts rise.
    execFixed(db, QStringLiteral("UPDATE 同步状态表 SET 本地修改 = 本地修改 + 1"));
    execFixed(db, QStringLiteral("DELETE FROM 同步墓碑表"));
    // The token is emptied but the row stays, so syncedBook() still names the address book.
    execFixed(db, QStringLiteral("UPDATE 同步账户表 SET 令牌 = ''"));
}

// Reads by position, so the order here must match the columns of kSelectSynced. A NULL address
// comes out as an empty string, which is how callers see a contact without a card on the server.
SyncedContact syncedFrom(Statement& row)
{
    return {row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(),
            row.value(3).toString(),   row.value(4).toString(), row.value(5).toInt()};
}

const QString kSelectSynced =
    QStringLiteral("SELECT s.联系人ID, u.UID, s.地址, s.ETag, s.名片, s.本地修改 FROM 同步状态表 s "
                   "JOIN 联系人标识表 u USING (联系人ID)");

// The one contact that the condition on its key picks, if any.
std::optional<SyncedContact> syncedWhere(const QSqlDatabase& db, const QString& condition,
                                         const QVariant& key)
{
    // The condition is joined into the SQL as text and must hold exactly one placeholder; only the
    // key is bound.
    Statement row(db, kSelectSynced + QStringLiteral(" WHERE ") + condition);
    row.bind(key).exec();
    if (!row.next())
        return std::nullopt;
    return syncedFrom(row);
}

} // namespace

QString SyncStateTable::name() const
{
    return kStateTable;
}

void SyncStateTable::create(const QSqlDatabase& db) const
{
    // UNIQUE lets two contacts never share an address, yet SQLite accepts many NULLs in such a
    // column, so contacts without an address do not collide.
    execFixed(db, QStringLiteral("CREATE TABLE 同步状态表 (联系人ID INTEGER PRIMARY KEY, 地址 "
                                 "TEXT UNIQUE, ETag TEXT, 名片 TEXT, 本地修改 INTEGER NOT NULL "
                                 "DEFAULT 0)"));
    execFixed(db, QStringLiteral("CREATE TABLE 同步墓碑表 (地址 TEXT PRIMARY KEY, UID TEXT NOT "
                                 "NULL, ETag TEXT)"));
    // Nothing in this table limits it to one row; setSyncToken() sees to that by clearing it
    // first.
    execFixed(db, QStringLiteral("CREATE TABLE 同步账户表 (通讯录地址 TEXT NOT NULL, 令牌 TEXT "
                                 "NOT NULL)"));
}

// Both bounds are included, so the next range after 1 to 500 starts at 501: an id that already has
// a row fails the statement on the primary key.
void SyncStateTable::fill(const QSqlDatabase& db, qint64 low, qint64 high) const
{
    Statement insert(db,
                     QStringLiteral("INSERT INTO 同步状态表 (联系人ID, 本地修改) SELECT "
                                    "联系人ID, 1 FROM 通讯录表 WHERE 联系人ID BETWEEN ? AND ?"));
    insert.bind(low).bind(high).exec();
}

void SyncStateTable::follow(const QSqlDatabase& db, const ContactChange& change) const
{
    // The last, generic handler takes each kind of change not named above it and does nothing, so
    // a newly added kind compiles without being counted until it gets its own handler.
    std::visit(Overloaded{
                   [&](const ContactAdded& added) { insertRow(db, added.friendId); },
                   [&](const ContactEdited& edited) { countChange(db, edited.friendId); },
                   [&](const ContactDeleted& deleted) { leaveTombstone(db, deleted.friendId); },
                   [&](const FieldRetyped& retyped) { countChangeWhereValue(db, retyped.newName); },
                   // The column is gone: every contact counts, and the sync sends only the
                   // cards that differ from the server's.
                   [&](const FieldDeleted&) {
                       execFixed(db,
                                 QStringLiteral("UPDATE 同步状态表 SET 本地修改 = 本地修改 + 1"));
                   },
                   [&](const CategoryRenamed& renamed) {
                       countChangeInCategory(db, renamed.friendTypeId);
                   },
                   [&](const ContactsRestored&) { keepAfterRestore(db); },
                   [](const auto&) {},
               },
               change);
}

QList<SyncedContact> syncedContacts(const QSqlDatabase& db)
{
    Statement rows(db, kSelectSynced);
    rows.exec();
    QList<SyncedContact> contacts;
    while (rows.next())
        contacts << syncedFrom(rows);
    return contacts;
}

std::optional<SyncedContact> syncedContact(const QSqlDatabase& db, qint64 friendId)
{
    return syncedWhere(db, QStringLiteral("s.联系人ID = ?"), friendId);
}

std::optional<SyncedContact> syncedContactOf(const QSqlDatabase& db, const QString& href,
                                             const QString& uid)
{
    // The address goes first, and an empty one is not looked up. A contact made here has no
    // address yet, so a card the server reports for it is found by its UID instead.
    if (!href.isEmpty())
        if (std::optional<SyncedContact> atHref =
                syncedWhere(db, QStringLiteral("s.地址 = ?"), href))
            return atHref;
    return syncedWhere(db, QStringLiteral("u.UID = ?"), uid);
}

QList<Tombstone> tombstones(const QSqlDatabase& db)
{
    Statement rows(db, QStringLiteral("SELECT UID, 地址, ETag FROM 同步墓碑表"));
    rows.exec();
    QList<Tombstone> found;
    while (rows.next())
        found << Tombstone{rows.value(0).toString(), rows.value(1).toString(),
                           rows.value(2).toString()};
    return found;
}

void recordAgreed(const QSqlDatabase& db, qint64 friendId, const QString& href, const QString& etag,
                  const QString& card, int seenChanges)
{
    // Another contact's stale claim on the href goes: the server has one card there.
    Statement release(db, QStringLiteral("UPDATE 同步状态表 SET 地址 = NULL, ETag = NULL WHERE "
                                         "地址 = ? AND 联系人ID <> ?"));
    // This must run before the update below: while another row holds the address, UNIQUE would
    // refuse it. The row that loses it keeps its agreed card and its count.
    release.bind(href).bind(friendId).exec();
    // With a count of 3 and 2 changes seen, 1 stays to be sent. The count can also have been reset
    // meanwhile: 1 minus 3 would give -2, which max() holds at 0.
    Statement update(db, QStringLiteral("UPDATE 同步状态表 SET 地址 = ?, ETag = ?, 名片 = ?, "
                                        "本地修改 = max(本地修改 - ?, 0) WHERE 联系人ID = ?"));
    update.bind(href).bind(etag).bind(card).bind(seenChanges).bind(friendId).exec();
}

// The agreed card stays in the row. With the address gone, deleting the contact afterwards leaves
// no tombstone.
void forgetServerCard(const QSqlDatabase& db, qint64 friendId)
{
    Statement update(db, QStringLiteral("UPDATE 同步状态表 SET 地址 = NULL, ETag = NULL, 本地修改 "
                                        "= 本地修改 + 1 WHERE 联系人ID = ?"));
    update.bind(friendId).exec();
}

void dropTombstone(const QSqlDatabase& db, const QString& href)
{
    Statement remove(db, QStringLiteral("DELETE FROM 同步墓碑表 WHERE 地址 = ?"));
    remove.bind(href).exec();
}

QString syncedBook(const QSqlDatabase& db)
{
    Statement row(db, QStringLiteral("SELECT 通讯录地址 FROM 同步账户表"));
    row.exec();
    return row.next() ? row.value(0).toString() : QString();
}

QString syncToken(const QSqlDatabase& db)
{
    Statement row(db, QStringLiteral("SELECT 令牌 FROM 同步账户表"));
    row.exec();
    return row.next() ? row.value(0).toString() : QString();
}

void setSyncToken(const QSqlDatabase& db, const QString& book, const QString& token)
{
    execFixed(db, QStringLiteral("DELETE FROM 同步账户表"));
    Statement insert(db, QStringLiteral("INSERT INTO 同步账户表 (通讯录地址, 令牌) VALUES (?, ?)"));
    // An empty token is text too: the column takes no NULL.
    insert.bind(book).bind(token.isNull() ? QStringLiteral("") : token).exec();
}

// Leaves each state row as fill() makes it: no address, no card and a count of 1, set rather than
// raised because earlier changes mean nothing to another server. The tombstones go too, since they
// name addresses on the old one.
void forgetSyncState(const QSqlDatabase& db)
{
    execFixed(db, QStringLiteral("UPDATE 同步状态表 SET 地址 = NULL, ETag = NULL, 名片 = NULL, "
                                 "本地修改 = 1"));
    execFixed(db, QStringLiteral("DELETE FROM 同步墓碑表"));
    execFixed(db, QStringLiteral("DELETE FROM 同步账户表"));
}

} // namespace store
