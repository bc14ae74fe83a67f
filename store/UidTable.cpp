/*
 * Keeps a table of contact numbers and their UIDs in step with the contacts table. create makes it
 * empty, fill gives new UIDs to the contacts already there, and follow then adds, deletes or
 * replaces rows as contact changes arrive. contactUid and contactWithUid look a pair up from
 * either side.
 */
#include "UidTable.h"

#include "DbAccess.h"

#include <QHash>
#include <QUuid>

#include <variant>

namespace store {

namespace {

const QString kUidTable = QStringLiteral("联系人标识表");

void insertUid(const QSqlDatabase& db, qint64 friendId, const QString& uid)
{
    Statement insert(db, QStringLiteral("INSERT INTO 联系人标识表 (联系人ID, UID) VALUES (?, ?)"));
    insert.bind(friendId).bind(uid).exec();
}

void deleteUid(const QSqlDatabase& db, qint64 friendId)
{
    Statement remove(db, QStringLiteral("DELETE FROM 联系人标识表 WHERE 联系人ID = ?"));
    remove.bind(friendId).exec();
}

QHash<qint64, QString> uidsOf(const QSqlDatabase& db)
{
    QHash<qint64, QString> uids;
    // A book without the table gives an empty map, so keepCurrentUids then changes nothing.
    if (!hasTable(db, kUidTable))
        return uids;
    Statement rows(db, QStringLiteral("SELECT 联系人ID, UID FROM 联系人标识表"));
    rows.exec();
    while (rows.next())
        uids.insert(rows.value(0).toLongLong(), rows.value(1).toString());
    return uids;
}

// A backup from before UIDs got new ones when it was brought up to date; the contacts the
// book still has keep theirs, so nothing that knows them by UID sees them as new.
void keepCurrentUids(const QSqlDatabase& restored, const QSqlDatabase& current)
{
    const QHash<qint64, QString> uids = uidsOf(current);
    Statement update(restored,
                     QStringLiteral("UPDATE 联系人标识表 SET UID = ? WHERE 联系人ID = ?"));
    // A contact missing from the restored book matches no row and is passed over. UNIQUE is
    // checked at each UPDATE, so a UID still held by another restored row would make it fail.
    for (auto it = uids.constBegin(); it != uids.constEnd(); ++it) {
        update.bind(it.value()).bind(it.key());
        update.exec();
    }
}

} // namespace

QString UidTable::name() const
{
    return kUidTable;
}

void UidTable::create(const QSqlDatabase& db) const
{
    execFixed(db, QStringLiteral("CREATE TABLE 联系人标识表 (联系人ID INTEGER PRIMARY KEY, UID "
                                 "TEXT NOT NULL UNIQUE)"));
}

void UidTable::fill(const QSqlDatabase& db, qint64 low, qint64 high) const
{
    QList<qint64> ids;
    {
        // Both ends count: 1 and 3 cover contacts 1, 2 and 3. The ids are gathered first and the
        // block ends the query, so no read is open on the database while insertUid writes.
        Statement contacts(db, QStringLiteral("SELECT 联系人ID FROM 通讯录表 WHERE 联系人ID "
                                              "BETWEEN ? AND ?"));
        contacts.bind(low).bind(high).exec();
        while (contacts.next())
            ids << contacts.value(0).toLongLong();
    }
    for (const qint64 id : std::as_const(ids))
        insertUid(db, id, newContactUid());
}

void UidTable::follow(const QSqlDatabase& db, const ContactChange& change) const
{
    std::visit(Overloaded{
                   [&](const ContactAdded& added) {
                       insertUid(db, added.friendId,
                                 added.uid.isEmpty() ? newContactUid() : added.uid);
                   },
                   [&](const ContactDeleted& deleted) { deleteUid(db, deleted.friendId); },
                   [&](const ContactsRestored& restored) {
                       // A backup that brought its own UIDs keeps them; only a table made anew
                       // during the restore takes over the current ones.
                       if (restored.madeAnew.contains(name()) && restored.current.isValid())
                           keepCurrentUids(db, restored.current);
                   },
                   [](const auto&) {},
               },
               change);
}

QString newContactUid()
{
    // 9 characters of prefix and 36 of UUID make 45.
    return QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString contactUid(const QSqlDatabase& db, qint64 friendId)
{
    Statement query(db, QStringLiteral("SELECT UID FROM 联系人标识表 WHERE 联系人ID = ?"));
    query.bind(friendId).exec();
    return query.next() ? query.value(0).toString() : QString();
}

std::optional<qint64> contactWithUid(const QSqlDatabase& db, const QString& uid)
{
    Statement query(db, QStringLiteral("SELECT 联系人ID FROM 联系人标识表 WHERE UID = ?"));
    query.bind(uid).exec();
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

} // namespace store
