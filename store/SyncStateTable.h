#pragma once

#include "SideTables.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// What the book knows of a CardDAV address book: per contact the card's href and ETag there,
// the card as last agreed with the server (normalised, the base of a field-level merge) and
// how many changes were made here since; a tombstone per deleted contact the server still
// has; and the address book's sync token. All functions raise StoreError.
namespace store {

class SyncStateTable final : public SideTable
{
public:
    QString name() const override;
    void create(const QSqlDatabase& db) const override;
    void fill(const QSqlDatabase& db, qint64 low, qint64 high) const override;
    // Every write here counts as a change to send; a deletion of a contact the server has
    // leaves its tombstone; field and category changes count for each contact they touch.
    // A restore keeps the contacts' hrefs and ETags but counts every contact changed, drops
    // the tombstones and the token: the next sync lists everything and deletes nothing.
    void follow(const QSqlDatabase& db, const ContactChange& change) const override;
};

struct SyncedContact
{
    qint64 friendId = 0;
    QString uid;
    QString href; // empty: never on the server
    QString etag;
    QString agreedCard;
    int changesHere = 0;
};

struct Tombstone
{
    QString uid;
    QString href;
    QString etag;
};

QList<SyncedContact> syncedContacts(const QSqlDatabase& db);
std::optional<SyncedContact> syncedContact(const QSqlDatabase& db, qint64 friendId);
// The contact whose card the server keeps at href, else the one with the UID.
std::optional<SyncedContact> syncedContactOf(const QSqlDatabase& db, const QString& href,
                                             const QString& uid);
QList<Tombstone> tombstones(const QSqlDatabase& db);

// Records the card both sides now agree on. Only the changes counted up to seenChanges are
// taken as sent: an edit made while the request was under way stays to be sent.
void recordAgreed(const QSqlDatabase& db, qint64 friendId, const QString& href, const QString& etag,
                  const QString& card, int seenChanges);
// The server no longer has the contact's card: it is new there again.
void forgetServerCard(const QSqlDatabase& db, qint64 friendId);
void dropTombstone(const QSqlDatabase& db, const QString& href);

// The address book the state belongs to and its sync token; empty before the first sync.
QString syncedBook(const QSqlDatabase& db);
QString syncToken(const QSqlDatabase& db);
void setSyncToken(const QSqlDatabase& db, const QString& book, const QString& token);
// Forgets everything known of the server: another address book is synced from now on.
void forgetSyncState(const QSqlDatabase& db);

} // namespace store
