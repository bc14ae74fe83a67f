/*
 * Runs one CardDAV sync between the local book and one address book on the server, as a chain in
 * which each answer's callback starts the next step. The server's ETags are listed, plan()
 * compares them with the stored ones, changed cards are fetched and written in batches, and then
 * come deletions here, deletions on the server and uploads. The steps share one State, and their
 * order matters: each relies on what the previous one left in the store or in the queues. The
 * chain ends in finished, needsConsent or failed, and the new sync token is stored last, so a
 * failed run is asked about the same changes again.
 */
#include "SyncRun.h"

#include "BookCards.h"
#include "CardMerge.h"
#include "ContactBatch.h"
#include "DataModule.h"
#include "DavClient.h"
#include "Multistatus.h"
#include "StoreError.h"
#include "TransferError.h"
#include "UidTable.h"

#include <QHash>
#include <QUuid>

namespace carddav {

namespace {

// Cards one addressbook-multiget asks for.
constexpr int kFetchBatch = 100;
// Tries of one upload that the server answers 412 to, each after fetching its card again.
constexpr int kUploadTries = 3;

// Marks the second contact that a conflict leaves in the book, so the user can find such copies by
// category.
const QString kConflictCategory = QStringLiteral("同步冲突");

// Asks for ETags only: which cards are worth transferring is known after plan() has compared them.
const QByteArray kListBody = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:"><d:prop><d:getetag/></d:prop></d:propfind>)";

// An empty token still gives a sync-token element, an empty one, which in sync-collection asks for
// the full listing. The token is opaque text from the server and is escaped because it goes back
// inside XML.
QByteArray syncCollectionBody(const QString& token)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<d:sync-collection xmlns:d="DAV:"><d:sync-token>)" +
           xmlText(token).toUtf8() +
           R"(</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop>
</d:sync-collection>)";
}

// Hrefs are escaped one by one, since a path may hold an ampersand, which would break the XML.
QByteArray multigetBody(const QStringList& hrefs)
{
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>
<c:addressbook-multiget xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">
<d:prop><d:getetag/><c:address-data/></d:prop>)";
    for (const QString& href : hrefs)
        body += "<d:href>" + xmlText(href).toUtf8() + "</d:href>";
    return body + "</c:addressbook-multiget>";
}

// The href a new card of that UID gets: its UUID, else the UID made safe for a path.
QString newHref(const QUrl& book, const QString& uid)
{
    // The prefix is nine characters long, so urn:uuid:ab-1 becomes ab-1 and the card ends up at
    // the book's path plus ab-1.vcf.
    QString name = uid.startsWith(QStringLiteral("urn:uuid:")) ? uid.mid(9) : uid;
    // Encoding turns a slash in a UID into %2F, so the UID cannot add a path segment of its own.
    name = QString::fromLatin1(QUrl::toPercentEncoding(name));
    // The length counts after encoding: a Chinese character takes nine characters here, so twelve
    // of them make 108 and get a random name instead. Such a name differs on each call, which is
    // why the href used for a PUT is handed on to uploaded() and not computed again.
    if (name.isEmpty() || name.size() > 100)
        name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Nothing is put between path and name, so the address book's URL has to end with a slash.
    return book.path() + name + QStringLiteral(".vcf");
}

} // namespace

QString SyncSummary::text() const
{
    QString line = QStringLiteral("同步完成：收到 %1，发出 %2，删除 %3，冲突 %4")
                       .arg(received)
                       .arg(sent)
                       .arg(deleted)
                       .arg(conflicts);
    if (!skipped.isEmpty())
        line += QStringLiteral("，跳过 %1 张名片").arg(skipped.size());
    return line;
}

// What the callbacks of one run hand to each other. The queues are refilled by the step that plans
// them, so the same object can be started again, for instance with force after needsConsent.
struct SyncRun::State
{
    State(TDM& dm, QNetworkAccessManager* network, const Account& account, const QUrl& book,
          QObject* owner)
        : dm(dm), client(new DavClient(network, account, owner)), book(book), cards(dm)
    {
    }

    // Held by reference: the data module has to outlive the run.
    TDM& dm;
    DavClient* client;
    QUrl book;
    BookCards cards;
    bool force = false;
    SyncSummary summary;
    // Filled by listed() and only read afterwards, so it stays the picture of the listing even
    // when a card fetched later carries a newer ETag. Keys are bare paths, the form in which
    // contacts and tombstones store their href.
    QHash<QString, QString> serverEtags; // by href
    // Kept here until finish() stores it; storing it earlier would make the next run miss changes
    // this one had not yet applied.
    QString newToken;                    // what the server's listing ended with
    QStringList toFetch;
    // Size of toFetch when planned, kept because the list shrinks while progress is counted.
    int fetchTotal = 0;
    // Only tombstones whose card still has the ETag the book knew.
    QList<store::Tombstone> toDelete;
    // Taken from the front; requeue() puts a card back at the front, so its retry goes out before
    // the others.
    QList<Upload> uploads;
    // Not raised by a retry: with 5 planned, the first card shows 1/5, and after being put back it
    // shows 1/5 again.
    int uploadTotal = 0;
};

SyncRun::SyncRun(TDM& dm, QNetworkAccessManager* network, Account account, QUrl addressBook,
                 QObject* parent)
    : QObject(parent), m_state(std::make_unique<State>(dm, network, account, addressBook, this))
{
}

// Defined here because State is complete only in this file, and destroying the unique_ptr needs
// the complete type.
SyncRun::~SyncRun() = default;

// One run at a time: a second call before the first has ended would share its queues and summary.
void SyncRun::start(bool force)
{
    m_state->force = force;
    m_state->summary = {};
    // Asked before the store is touched or a request is sent, so a refused address leaves no trace
    // in the book.
    const QString refused = m_state->client->refusal(m_state->book);
    if (!refused.isEmpty()) {
        emit failed(refused);
        return;
    }
    // Has to come before the token is read: for another address book it replaces the stored token
    // with an empty one, and the old token means nothing to the new server.
    if (!guarded([this] { prepareBook(); }))
        return;
    emit progress(QStringLiteral("同步：正在列出服务器上的名片"));
    QString token;
    if (!guarded([&] { token = m_state->dm.SyncToken(); }))
        return;
    askChanges(token);
}

// The changes since the token (every card for none), where the server offers sync-collection;
// else, or when it forgot the token, the whole list.
void SyncRun::askChanges(const QString& token)
{
    m_state->client->send("REPORT", m_state->book, syncCollectionBody(token), {{"Depth", "0"}},
                          [this, token](const DavAnswer& answer) {
                              if (answer.status == 207) {
                                  changesListed(answer, !token.isEmpty());
                                  return;
                              }
                              // Status 0 is no HTTP status at all, so a second request is not
                              // tried. Other statuses than 207 lead to the PROPFIND below, whose
                              // own answer then decides.
                              if (answer.status == 0) {
                                  emit failed(answerProblem(answer));
                                  return;
                              }
                              // The whole list starts from an empty map, so a card missing from
                              // this answer counts as gone from the server.
                              m_state->client->send("PROPFIND", m_state->book, kListBody,
                                                    {{"Depth", "1"}},
                                                    [this](const DavAnswer& all) { listed(all); });
                          });
}

// An answer to sync-collection: with a token only what changed since, on top of what the book
// knows the server had.
void SyncRun::changesListed(const DavAnswer& answer, bool sinceToken)
{
    State& s = *m_state;
    QHash<QString, QString> known;
    // Without a token the answer is already the full list, and known stays empty. Adding stored
    // hrefs then would hide cards that the server has lost.
    if (sinceToken && !guarded([&] {
            for (const store::SyncedContact& contact : s.dm.SyncedContacts())
                if (!contact.href.isEmpty())
                    known.insert(contact.href, contact.etag);
            // A contact deleted here was still on the server when last seen. Without its tombstone
            // in the map, an unchanged card would look gone there, the tombstone would be dropped
            // and the DELETE never sent.
            for (const store::Tombstone& tombstone : s.dm.SyncTombstones())
                known.insert(tombstone.href, tombstone.etag);
        }))
        return;
    listed(answer, known);
}

SyncTraffic SyncRun::traffic() const
{
    const DavClient& client = *m_state->client;
    return {client.requests(), client.bytesSent(), client.bytesReceived()};
}

// The step runs at once, so lambdas may capture locals by reference. On false, failed has already
// been emitted and the caller must just return; exceptions of other types pass through.
bool SyncRun::guarded(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const StoreError& error) {
        emit failed(error.message());
    } catch (const transfer::TransferError& error) {
        emit failed(error.message());
    }
    return false;
}

// A book that syncs with this address book for the first time is backed up first; what it
// knew of another address book is forgotten.
void SyncRun::prepareBook()
{
    const QString book = m_state->book.toString();
    const QString known = m_state->dm.SyncedBook();
    // Compared as whole URL strings, so a different spelling of the same address counts as another
    // address book.
    if (known == book)
        return;
    store::ContactBatch batch(m_state->dm, store::ContactBatch::Backup::First);
    if (!known.isEmpty())
        batch.forgetSyncState();
    // The empty token makes this run ask for every card. It goes into the same batch as the
    // forgetting, so the book never names the new address book while still holding hrefs of the
    // old one.
    batch.setSyncToken(book, QString());
    batch.commit();
}

// Shared by both ways of listing; known is empty for a full list, and the answer's entries are
// laid over it.
void SyncRun::listed(const DavAnswer& answer, const QHash<QString, QString>& known)
{
    const Multistatus status = parseMultistatus(answer.body);
    if (answer.status != 207 || !status.error.isEmpty()) {
        emit failed(answer.status == 207 ? status.error : answerProblem(answer));
        return;
    }
    m_state->serverEtags = known;
    m_state->newToken = status.syncToken;
    const QString bookPath = m_state->book.path();
    for (const DavResponse& response : status.responses) {
        // Reduced to the path so that a relative href and a full URL for the same card give the
        // same key.
        const QString href = DavClient::resolved(m_state->book, response.href).path();
        const DavProperty* etag = response.property(dav::kDav + QStringLiteral("getetag"));
        // A Depth 1 listing includes the collection itself, which is not a card.
        if (href == bookPath)
            continue;
        // In a sync-collection answer, 404 marks a card removed since the token.
        if (response.status == 404)
            m_state->serverEtags.remove(href);
        else if (etag)
            m_state->serverEtags.insert(href, etag->text.trimmed());
    }
    bool go = false;
    // plan() may throw or may return false to ask for consent. Both have already emitted their
    // signal, so the chain simply stops.
    if (guarded([&] { go = plan(); }) && go)
        fetchNext();
}

// What to fetch and delete; false, asking for consent before anything changed, when the sync
// would empty or mostly empty either side.
bool SyncRun::plan()
{
    State& s = *m_state;
    const QList<store::SyncedContact> contacts = s.dm.SyncedContacts();
    const QList<store::Tombstone> tombstones = s.dm.SyncTombstones();
    QHash<QString, QString> knownEtags;
    int synced = 0;
    int goneThere = 0;
    for (const store::SyncedContact& contact : contacts) {
        if (contact.href.isEmpty())
            continue;
        ++synced;
        knownEtags.insert(contact.href, contact.etag);
        // Contacts changed here are left out because they are sent again and not deleted, so the
        // user loses nothing by them.
        if (!s.serverEtags.contains(contact.href) && contact.changesHere == 0)
            ++goneThere;
    }
    int goneHere = 0;
    s.toDelete.clear();
    for (const store::Tombstone& tombstone : tombstones) {
        const auto onServer = s.serverEtags.constFind(tombstone.href);
        // The server has lost this card as well: no DELETE is needed, and the tombstone goes in
        // deleteWhatTheServerDeleted().
        if (onServer == s.serverEtags.constEnd())
            continue;
        // Changed there since: fetched, and comes back.
        knownEtags.insert(tombstone.href, tombstone.etag);
        // Equal ETags queue a DELETE, and the entry in knownEtags keeps the card from being
        // fetched. Different ones make the comparison below pick it for fetching.
        if (*onServer == tombstone.etag) {
            s.toDelete << tombstone;
            ++goneHere;
        }
    }
    // The stop needs more than half: of 10 synced contacts, 5 gone pass because 10 is not above
    // 10, while 6 ask. A book with a single synced contact asks as soon as that one is gone.
    if (!s.force) {
        QString question;
        if (s.serverEtags.isEmpty() && synced > 0)
            question = QStringLiteral("服务器上的通讯录是空的，而这里有 %1 个同步过的联系人。"
                                      "继续同步会删除这里的这些联系人。")
                           .arg(synced);
        else if (goneThere > 0 && goneThere * 2 > synced)
            question = QStringLiteral("服务器上删除了 %1 个联系人，超过这里同步过的一半（%2 个）。"
                                      "继续同步会在这里也删除它们。")
                           .arg(goneThere)
                           .arg(synced);
        else if (goneHere > 0 && goneHere * 2 > s.serverEtags.size())
            question = QStringLiteral("这里删除了 %1 个联系人，超过服务器上的一半（%2 个）。"
                                      "继续同步会在服务器上也删除它们。")
                           .arg(goneHere)
                           .arg(s.serverEtags.size());
        if (!question.isEmpty()) {
            emit needsConsent(question + QStringLiteral("还没有改动任何东西。要继续吗？"));
            return false;
        }
    }
    s.toFetch.clear();
    // An href the book does not know yields an empty string, which differs from a real ETag, so
    // new cards are picked along with changed ones.
    for (auto it = s.serverEtags.constBegin(); it != s.serverEtags.constEnd(); ++it)
        if (knownEtags.value(it.key()) != it.value())
            s.toFetch << it.key();
    // A QHash has no fixed order; sorting makes the batches come out the same for the same set of
    // cards.
    s.toFetch.sort();
    s.fetchTotal = int(s.toFetch.size());
    return true;
}

void SyncRun::fetchNext()
{
    State& s = *m_state;
    // Deleting waits until the last batch is written. A card the server moved to another href has
    // by then been recorded under the new one through its UID, so its contact is not taken for
    // deleted.
    if (s.toFetch.isEmpty()) {
        if (guarded([this] { deleteWhatTheServerDeleted(); }))
            deleteNextOnServer();
        return;
    }
    // With 250 cards the requests ask for 100, 100 and 50, and the progress line shows 100/250,
    // 200/250 and 250/250 as each is sent.
    const QStringList hrefs = s.toFetch.mid(0, kFetchBatch);
    s.toFetch.remove(0, hrefs.size());
    emit progress(QStringLiteral("同步：正在接收名片 %1/%2")
                      .arg(s.fetchTotal - s.toFetch.size())
                      .arg(s.fetchTotal));
    s.client->send("REPORT", s.book, multigetBody(hrefs), {{"Depth", "1"}},
                   [this](const DavAnswer& answer) {
                       QList<ServerCard> cards;
                       if (!readCards(answer, cards))
                           return;
                       if (guarded([&] { applyServerCards(cards); }))
                           fetchNext();
                   });
}

bool SyncRun::readCards(const DavAnswer& answer, QList<ServerCard>& cards)
{
    const Multistatus status = parseMultistatus(answer.body);
    if (answer.status != 207 || !status.error.isEmpty()) {
        emit failed(answer.status == 207 ? status.error : answerProblem(answer));
        return false;
    }
    for (const DavResponse& response : status.responses) {
        const DavProperty* data = response.property(dav::kCardDav + QStringLiteral("address-data"));
        const DavProperty* etag = response.property(dav::kDav + QStringLiteral("getetag"));
        // A card that vanished between listing and fetching comes back with another status and is
        // left out without failing the run.
        if (response.status != 200 || !data)
            continue;
        // An unreadable card is still appended; applyServerCards() checks its problem and reports
        // it as skipped.
        cards.append({DavClient::resolved(m_state->book, response.href).path(),
                      etag ? etag->text.trimmed() : QString(),
                      NormalCard::parse(data->text.toUtf8())});
    }
    return true;
}

// Writes the server's cards into the book: a card changed only there replaces the contact's
// fields; one changed on both sides is merged field by field, or kept twice when both changed
// the same field. The contact then still has its own changes to send.
void SyncRun::applyServerCards(const QList<ServerCard>& cards)
{
    State& s = *m_state;
    // Each card's contact is looked up by itself: the batch costs the same however much of
    // the book the run has written already.
    QList<std::pair<const ServerCard*, store::SyncedContact>> known; // none: new to the book
    QSet<qint64> changedHere;
    for (const ServerCard& card : cards) {
        if (!card.card.problem().isEmpty()) {
            s.summary.skipped << QStringLiteral("%1：%2").arg(card.href, card.card.problem());
            continue;
        }
        // A card without a contact gets a default one with friendId 0. That id never enters
        // changedHere, so the card later takes the plain branch for new and unchanged contacts.
        const store::SyncedContact contact =
            s.dm.SyncedContactOf(card.href, card.card.uid()).value_or(store::SyncedContact());
        if (contact.friendId != 0 && contact.changesHere > 0)
            changedHere.insert(contact.friendId);
        known.append({&card, contact});
    }
    QList<const ServerCard*> taken;   // the book takes the server's card as it is
    QList<const ServerCard*> pending; // the book keeps changes to send on top of it
    QList<NormalCard> written;
    QList<NormalCard> conflictCopies;
    const QHash<qint64, NormalCard> fromBook = s.cards.cardsOf(changedHere);
    for (const auto& [serverCard, contact] : std::as_const(known)) {
        const ServerCard& card = *serverCard;
        if (!changedHere.contains(contact.friendId)) {
            taken << &card;
            written << card.card;
            continue;
        }
        // The card both sides last agreed on is the base of the three-way merge; it tells a value
        // changed here from one changed there.
        const NormalCard agreed = NormalCard::parse(contact.agreedCard.toUtf8());
        const NormalCard here = BookCards::uploadCard(agreed, fromBook.value(contact.friendId));
        // Both sides already hold the same card, for example when an earlier upload arrived but
        // its answer was lost. Nothing is written, and the local changes count as sent.
        if (here == card.card) {
            taken << &card;
            continue;
        }
        pending << &card;
        // Met without a common base (a cut sync, a restore, another client's copy): the
        // same values need no merge, the server's card becomes the base.
        if (agreed.properties().isEmpty() && BookCards::sameBookValues(here, card.card))
            continue;
        if (const std::optional<NormalCard> merged = mergeCards(agreed, here, card.card)) {
            written << *merged;
        } else {
            // The server's version gets a fresh UID so that the import creates a second contact
            // and does not write over the local one. The local contact is not written at all: it
            // keeps its values and, being pending, is sent later.
            conflictCopies << BookCards::withFirstCategory(
                card.card.withUid(store::newContactUid()), kConflictCategory);
            written << conflictCopies.last();
            ++s.summary.conflicts;
        }
    }
    // Written before recording, because recordServerCards() finds new contacts and conflict copies
    // by UID, and they exist only once the import has run.
    s.summary.skipped << s.cards.write(written);
    recordServerCards(taken, pending, conflictCopies);
}

void SyncRun::recordServerCards(const QList<const ServerCard*>& taken,
                                const QList<const ServerCard*>& pending,
                                const QList<NormalCard>& conflictCopies)
{
    State& s = *m_state;
    // The cards' contacts as the import left them, before this batch writes.
    QHash<QString, store::SyncedContact> byUid;
    // The empty href makes this a lookup by UID alone: a contact just imported has no href
    // recorded yet.
    for (const QList<const ServerCard*>& cards : {taken, pending})
        for (const ServerCard* card : cards)
            if (const auto contact = s.dm.SyncedContactOf(QString(), card->card.uid()))
                byUid.insert(contact->uid, *contact);
    QList<std::pair<qint64, const NormalCard*>> copies;
    for (const NormalCard& copy : conflictCopies)
        if (const auto contact = s.dm.SyncedContactOf(QString(), copy.uid()))
            copies.append({contact->friendId, &copy});
    store::ContactBatch batch(s.dm);
    const auto record = [&](const ServerCard* card, bool sent) {
        const auto contact = byUid.constFind(card->card.uid());
        if (contact == byUid.constEnd())
            return; // the import left it out, and said why
        // The last argument is how many local changes the agreed card covers. A contact with 3
        // changes passes 3 when taken, leaving none to send, and 0 when pending, so that all 3
        // still go up.
        batch.recordAgreed(contact->friendId, card->href, card->etag,
                           QString::fromUtf8(card->card.text()), sent ? contact->changesHere : 0);
        // The contact is in the book again, so an old tombstone must not delete its card in a
        // later sync.
        batch.dropTombstone(card->href);
        ++s.summary.received;
    };
    for (const ServerCard* card : taken)
        record(card, true);
    for (const ServerCard* card : pending)
        record(card, false);
    // A copy kept apart is on no server yet: the server's card it came from is the base of its
    // first upload, so what the book does not hold goes up with it.
    for (const auto& [friendId, copy] : std::as_const(copies))
        batch.recordAgreed(friendId, QString(), QString(), QString::fromUtf8(copy->text()), 0);
    batch.commit();
}

// Contacts whose cards the server no longer has go, unless changed here since: those are
// sent again.
void SyncRun::deleteWhatTheServerDeleted()
{
    State& s = *m_state;
    store::ContactBatch batch(s.dm);
    for (const store::SyncedContact& contact : s.dm.SyncedContacts()) {
        if (contact.href.isEmpty() || s.serverEtags.contains(contact.href))
            continue;
        // Without its server card the contact has no href, so planUploads() treats it as new and
        // sends it.
        if (contact.changesHere > 0) {
            batch.forgetServerCard(contact.friendId);
        } else {
            batch.deleteContact(contact.friendId);
            ++s.summary.deleted;
        }
    }
    for (const store::Tombstone& tombstone : s.dm.SyncTombstones())
        if (!s.serverEtags.contains(tombstone.href))
            batch.dropTombstone(tombstone.href);
    batch.commit();
}

void SyncRun::deleteNextOnServer()
{
    State& s = *m_state;
    // Uploads are planned only now, from what the store holds after fetching and both kinds of
    // deletion.
    if (s.toDelete.isEmpty()) {
        if (guarded([this] { planUploads(); }))
            uploadNext();
        return;
    }
    const store::Tombstone tombstone = s.toDelete.takeFirst();
    // If-Match limits the deletion to the version the book knew; a card edited there since the
    // listing survives.
    s.client->send("DELETE", s.book.resolved(QUrl(tombstone.href)), {},
                   {{"If-Match", tombstone.etag.toUtf8()}},
                   [this, tombstone](const DavAnswer& answer) {
                       if (answer.status == 0) {
                           emit failed(answerProblem(answer));
                           return;
                       }
                       // 412: changed there meanwhile; the tombstone stays and the next sync
                       // brings the server's card back.
                       const bool gone = answer.status / 100 == 2 || answer.status == 404;
                       if (gone && !guarded([&] {
                               store::ContactBatch batch(m_state->dm);
                               batch.dropTombstone(tombstone.href);
                               batch.commit();
                           }))
                           return;
                       if (gone)
                           ++m_state->summary.deleted;
                       deleteNextOnServer();
                   });
}

// The contacts to send: those new here, and those changed here whose card now differs from
// the one the server has.
void SyncRun::planUploads()
{
    State& s = *m_state;
    QList<store::SyncedContact> candidates;
    QSet<qint64> ids;
    for (const store::SyncedContact& contact : s.dm.SyncedContacts())
        if (contact.href.isEmpty() || contact.changesHere > 0) {
            candidates << contact;
            ids.insert(contact.friendId);
        }
    const QHash<qint64, NormalCard> fromBook = s.cards.cardsOf(ids);
    store::ContactBatch batch(s.dm);
    s.uploads.clear();
    for (const store::SyncedContact& contact : std::as_const(candidates)) {
        const NormalCard agreed = NormalCard::parse(contact.agreedCard.toUtf8());
        const NormalCard card = BookCards::uploadCard(agreed, fromBook.value(contact.friendId));
        // An edit that was undone, or one that does not show in the card, leaves a change count
        // but nothing to send. Recording the same card again with that count settles it without a
        // request.
        if (!contact.href.isEmpty() && card == agreed)
            batch.recordAgreed(contact.friendId, contact.href, contact.etag, contact.agreedCard,
                               contact.changesHere);
        else
            s.uploads.append({contact, card, kUploadTries});
    }
    batch.commit();
    s.uploadTotal = int(s.uploads.size());
}

void SyncRun::uploadNext()
{
    State& s = *m_state;
    if (s.uploads.isEmpty()) {
        finish();
        return;
    }
    Upload upload = s.uploads.takeFirst();
    emit progress(QStringLiteral("同步：正在发出名片 %1/%2")
                      .arg(s.uploadTotal - s.uploads.size())
                      .arg(s.uploadTotal));
    // If-None-Match with a star refuses to overwrite a card already at the new href, and If-Match
    // refuses to overwrite a newer version. Both show up as 412 in uploaded().
    const bool isNew = upload.contact.href.isEmpty();
    const QString href = isNew ? newHref(s.book, upload.contact.uid) : upload.contact.href;
    const Headers headers = {{"Content-Type", "text/vcard; charset=utf-8"},
                             isNew
                                 ? qMakePair(QByteArray("If-None-Match"), QByteArray("*"))
                                 : qMakePair(QByteArray("If-Match"), upload.contact.etag.toUtf8())};
    s.client->send(
        "PUT", s.book.resolved(QUrl(href)), upload.card.text(), headers,
        [this, upload, href](const DavAnswer& answer) { uploaded(upload, href, answer); });
}

// The upload is taken by value because its remaining tries are counted down here and travel on
// with the retry.
void SyncRun::uploaded(Upload upload, const QString& href, const DavAnswer& answer)
{
    State& s = *m_state;
    if (answer.status / 100 == 2) {
        if (!guarded([&] {
                store::ContactBatch batch(s.dm);
                // The change count is the one read when the upload was planned, so edits made
                // while the request was under way are not covered by it. If the server sent no
                // ETag, an empty one is stored and the next sync fetches the card.
                batch.recordAgreed(upload.contact.friendId, href, QString::fromUtf8(answer.etag),
                                   QString::fromUtf8(upload.card.text()),
                                   upload.contact.changesHere);
                batch.commit();
            }))
            return;
        ++s.summary.sent;
        uploadNext();
        return;
    }
    // Three tries mean three PUTs: the first 412 leaves 2 and the second leaves 1, each followed
    // by a fetch; the third leaves 0 and the card is skipped. The 409 branch below uses the same
    // counter, so a mix of both ends too.
    if (answer.status == 412 && --upload.tries > 0) {
        // Someone changed it meanwhile: take the server's card, apply the same rules, and
        // send again.
        refetch(upload, href);
        return;
    }
    if (answer.status == 409 &&
        davErrorCondition(answer.body) == dav::kCardDav + QStringLiteral("no-uid-conflict") &&
        --upload.tries > 0) {
        // The server has this UID under another href; Radicale does not say which.
        findUid(upload);
        return;
    }
    if (answer.status == 0) {
        emit failed(answerProblem(answer));
        return;
    }
    // A refusal of one card does not stop the run. Nothing is recorded for it, so the contact
    // stays a candidate for the next sync.
    s.summary.skipped << QStringLiteral("%1：%2").arg(href, answerProblem(answer));
    uploadNext();
}

void SyncRun::refetch(const Upload& upload, const QString& href)
{
    State& s = *m_state;
    s.client->send("REPORT", s.book, multigetBody({href}), {{"Depth", "1"}},
                   [this, upload](const DavAnswer& answer) {
                       QList<ServerCard> cards;
                       if (!readCards(answer, cards))
                           return;
                       // Applying has to come first: it records the server's ETag and card as the
                       // new base, which requeue() reads back. If the answer held no card, nothing
                       // is applied, and the tries still run down.
                       if (!guarded([&] {
                               applyServerCards(cards);
                               requeue(upload);
                           }))
                           return;
                       uploadNext();
                   });
}

// The href of the server's card with the upload's UID, then that card as after a 412.
void SyncRun::findUid(const Upload& upload)
{
    // The octet collation with an exact match compares the UID byte for byte, so a UID that
    // differs only in case is not taken for this one.
    const QByteArray query = R"(<?xml version="1.0" encoding="utf-8"?>
<c:addressbook-query xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">
<d:prop><d:getetag/></d:prop><c:filter><c:prop-filter name="UID">
<c:text-match collation="i;octet" match-type="equals">)" +
                             xmlText(upload.contact.uid).toUtf8() +
                             R"(</c:text-match></c:prop-filter></c:filter></c:addressbook-query>)";
    m_state->client->send(
        "REPORT", m_state->book, query, {{"Depth", "1"}}, [this, upload](const DavAnswer& answer) {
            const Multistatus status = parseMultistatus(answer.body);
            if (answer.status != 207 || status.responses.isEmpty()) {
                m_state->summary.skipped
                    << QStringLiteral("%1：服务器说这个 UID 已有名片，却找不到它")
                           .arg(upload.contact.uid);
                uploadNext();
                return;
            }
            // The contact is then matched by UID and recorded under the href found, so the retry
            // is a PUT with If-Match to that href and not another new card.
            refetch(upload,
                    DavClient::resolved(m_state->book, status.responses.first().href).path());
        });
}

// The contact's card again after the server's was applied, sent on top of the server's.
void SyncRun::requeue(const Upload& upload)
{
    State& s = *m_state;
    // Read again because the upload still carries the href, ETag and base from before the server's
    // card was applied.
    const std::optional<store::SyncedContact> contact =
        s.dm.SyncedContactWithId(upload.contact.friendId);
    // The contact is no longer in the store, so the upload is dropped.
    if (!contact)
        return;
    const NormalCard agreed = NormalCard::parse(contact->agreedCard.toUtf8());
    const NormalCard card = BookCards::uploadCard(
        agreed, s.cards.cardsOf({contact->friendId}).value(contact->friendId));
    // If the card now equals the agreed one, the server has everything already. Otherwise it goes
    // to the front with its remaining tries, not a fresh set, so the retries come to an end.
    if (contact->href.isEmpty() || card != agreed)
        s.uploads.prepend({*contact, card, upload.tries});
}

void SyncRun::finish()
{
    if (!guarded([this] {
            store::ContactBatch batch(m_state->dm);
            // This token dates from the listing, before the run's own uploads. The next sync may
            // therefore list those cards once more, but where their ETags match the recorded ones
            // they are not fetched.
            batch.setSyncToken(m_state->book.toString(), m_state->newToken);
            batch.commit();
        }))
        return;
    emit progress(m_state->summary.text());
    emit finished(m_state->summary);
}

} // namespace carddav
