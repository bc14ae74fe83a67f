/*
 * Finds contacts that share a phone number, an e-mail address or a name, comparing keys that
 * addKey derives from the raw values. duplicateGroups compares a whole set with itself and returns
 * the groups to list; DuplicateIndex is built once and then answers which contacts match a given
 * one. Both sort by id first and work with places, the indexes in that order, so ids come out
 * ascending. A shared phone or e-mail key is enough by itself, while a shared name has to pass a
 * further condition.
 */
#include "Duplicates.h"

#include "DuplicateKeys.h"

#include <algorithm>

namespace store {

namespace {

// The contacts under each key, by their place in the id order. Most keys belong to one
// contact alone: they keep a number, and only a key met again gets a list.
class KeyedContacts
{
public:
    explicit KeyedContacts(qsizetype expected) { m_first.reserve(expected); }

    // Each contact once under a key, even when two of its fields hold it.
    void add(const QStringList& keys, int place)
    {
        // Places must arrive in ascending order, as the repeat checks look only at the first and
        // the last one. A key met at places 2, 5, 5 and 7 is stored as first place 2, then shared
        // as 2, 5 and finally 2, 5, 7.
        for (const QString& key : keys) {
            const auto first = m_first.constFind(key);
            if (first == m_first.cend()) {
                m_first.insert(key, place);
                continue;
            }
            if (*first == place)
                continue;
            QList<int>& shared = m_shared[key];
            // The second contact opens the list, so the first one, known only by its number until
            // now, is put in ahead of it.
            if (shared.isEmpty())
                shared.append(*first);
            if (shared.last() != place)
                shared.append(place);
        }
    }

    // Keys held by more than one contact, with those contacts in id order.
    const QHash<QString, QList<int>>& shared() const { return m_shared; }

private:
    QHash<QString, int> m_first;
    // A list here has at least two different places, so every entry is a group.
    QHash<QString, QList<int>> m_shared;
};

using Contacts = std::vector<const ContactKeys*>;

QList<int> idsOf(const Contacts& contacts, const QList<int>& places)
{
    QList<int> ids;
    ids.reserve(places.size());
    for (const int place : places)
        ids.append(contacts[place]->id);
    return ids;
}

// Groups come out in the hash's arbitrary order; duplicateGroups sorts them later.
void addGroups(QList<DuplicateGroup>& groups, DuplicateReason reason, const Contacts& contacts,
               const KeyedContacts& keyed)
{
    for (auto it = keyed.shared().cbegin(); it != keyed.shared().cend(); ++it)
        groups.append({reason, it.key(), idsOf(contacts, it.value())});
}

bool hasNothingElse(const ContactKeys& contact)
{
    return contact.phones.isEmpty() && contact.emails.isEmpty();
}

// A shared name alone says little: it counts within one category, or between contacts that
// have nothing else to compare by.
bool sharedNameCounts(const ContactKeys& a, const ContactKeys& b)
{
    // Category 0 stands for none, so two contacts that both have 0 do not match through it.
    return (a.category != 0 && a.category == b.category) ||
           (hasNothingElse(a) && hasNothingElse(b));
}

// Applies the rule of sharedNameCounts to whole groups. Say contacts 1, 2 and 3 share a name, 1
// and 2 are in category 3, 3 has none, and only 1 has a phone: the result is group 1, 2 by
// category and group 2, 3 of contacts with nothing else. A contact can thus appear in both.
void addNameGroups(QList<DuplicateGroup>& groups, const Contacts& contacts,
                   const KeyedContacts& names)
{
    for (auto it = names.shared().cbegin(); it != names.shared().cend(); ++it) {
        QHash<int, QList<int>> byCategory;
        QList<int> bare;
        for (const int place : it.value()) {
            const ContactKeys& contact = *contacts[place];
            if (contact.category != 0)
                byCategory[contact.category].append(contact.id);
            if (hasNothingElse(contact))
                bare.append(contact.id);
        }
        for (const QList<int>& ids : std::as_const(byCategory))
            if (ids.size() > 1)
                groups.append({DuplicateReason::Name, it.key(), ids});
        if (bare.size() > 1)
            groups.append({DuplicateReason::Name, it.key(), bare});
    }
}

// Each pair must be marked, so ids 1, 2, 3 need 1-2, 1-3 and 2-3; a single unmarked pair keeps the
// whole group. Ids are ascending here, so pairs are looked up with the smaller id first.
bool allNotDuplicates(const QList<int>& ids, const NotDuplicatePairs& notDuplicates)
{
    for (qsizetype i = 0; i < ids.size(); ++i)
        for (qsizetype j = i + 1; j < ids.size(); ++j)
            if (!notDuplicates.contains({ids.at(i), ids.at(j)}))
                return false;
    return true;
}

void addPlaces(QHash<QString, QList<qsizetype>>& places, const QStringList& keys, qsizetype place)
{
    for (const QString& key : keys) {
        QList<qsizetype>& listed = places[key];
        // Places are added in ascending order, so checking the last one is enough to list a
        // contact once when two of its fields give the same key.
        if (listed.isEmpty() || listed.last() != place)
            listed.append(place);
    }
}

} // namespace

// Empty keys are dropped: otherwise all contacts with a blank field would match each other, and a
// blank phone would count as something to compare by.
void addKey(ContactKeys& contact, DuplicateRole role, const QString& text)
{
    switch (role) {
    case DuplicateRole::Phone:
        if (const QString key = phoneKey(text); !key.isEmpty())
            contact.phones << key;
        return;
    case DuplicateRole::Email:
        if (const QString key = emailKey(text); !key.isEmpty())
            contact.emails << key;
        return;
    case DuplicateRole::Name:
        if (const QString key = nameKey(text); !key.isEmpty())
            contact.names << key;
        return;
    }
}

QString reasonText(const DuplicateGroup& group)
{
    switch (group.reason) {
    case DuplicateReason::Phone:
        return QStringLiteral("相同电话 ") + group.key;
    case DuplicateReason::Email:
        return QStringLiteral("相同电子邮件 ") + group.key;
    case DuplicateReason::Name:
        break;
    }
    return QStringLiteral("相同姓名 ") + group.key;
}

QList<DuplicateGroup> duplicateGroups(const std::vector<ContactKeys>& contacts,
                                      const NotDuplicatePairs& notDuplicates)
{
    // Pointers into the caller's vector, which spare copying the keys while sorting; they are used
    // only during this call.
    Contacts ordered;
    ordered.reserve(contacts.size());
    for (const ContactKeys& contact : contacts)
        ordered.push_back(&contact);
    std::sort(ordered.begin(), ordered.end(),
              [](const ContactKeys* a, const ContactKeys* b) { return a->id < b->id; });
    const qsizetype count = qsizetype(ordered.size());
    KeyedContacts phones(count);
    KeyedContacts emails(count / 2);
    KeyedContacts names(count);
    for (int place = 0; place < count; ++place) {
        phones.add(ordered[place]->phones, place);
        emails.add(ordered[place]->emails, place);
        names.add(ordered[place]->names, place);
    }
    QList<DuplicateGroup> found;
    addGroups(found, DuplicateReason::Phone, ordered, phones);
    addGroups(found, DuplicateReason::Email, ordered, emails);
    addNameGroups(found, ordered, names);
    // Sorting by reason, ids and key makes the result independent of hash order, and decides which
    // of several groups with equal ids comes first.
    std::sort(found.begin(), found.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return std::tie(a.reason, a.ids, a.key) < std::tie(b.reason, b.ids, b.key);
    });
    QList<DuplicateGroup> groups;
    QSet<QList<int>> listed;
    for (DuplicateGroup& group : found) {
        // If contacts 4 and 9 share both a phone and an e-mail address, they are listed once,
        // under the reason that sorts first. Only an identical set of ids is dropped; an
        // overlapping one stays.
        if (listed.contains(group.ids) || allNotDuplicates(group.ids, notDuplicates))
            continue;
        listed.insert(group.ids);
        groups.append(std::move(group));
    }
    return groups;
}

// The maps store indexes into m_contacts, so the sort has to come first and the vector must keep
// its order afterwards.
DuplicateIndex::DuplicateIndex(std::vector<ContactKeys> contacts) : m_contacts(std::move(contacts))
{
    std::sort(m_contacts.begin(), m_contacts.end(),
              [](const ContactKeys& a, const ContactKeys& b) { return a.id < b.id; });
    m_phones.reserve(qsizetype(m_contacts.size()));
    m_names.reserve(qsizetype(m_contacts.size()));
    for (qsizetype place = 0; place < qsizetype(m_contacts.size()); ++place) {
        addPlaces(m_phones, m_contacts[place].phones, place);
        addPlaces(m_emails, m_contacts[place].emails, place);
        addPlaces(m_names, m_contacts[place].names, place);
    }
}

// Marked non-duplicate pairs play no part here, and the given contact's id is not filtered out, so
// a contact that is in the index can be among its own matches.
QList<int> DuplicateIndex::matches(const ContactKeys& contact) const
{
    QList<qsizetype> places;
    const auto collect = [&](const Places& index, const QStringList& keys) {
        for (const QString& key : keys)
            for (const qsizetype place : index.value(key))
                places.append(place);
    };
    collect(m_phones, contact.phones);
    collect(m_emails, contact.emails);
    for (const QString& key : contact.names)
        for (const qsizetype place : m_names.value(key))
            if (sharedNameCounts(contact, m_contacts[place]))
                places.append(place);
    // Places follow the id order.
    std::sort(places.begin(), places.end());
    // A contact that matches through several keys was collected several times; unique() removes
    // only neighbours, hence the sort before it.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    QList<int> ids;
    ids.reserve(places.size());
    for (const qsizetype place : std::as_const(places))
        ids.append(m_contacts[place].id);
    return ids;
}

} // namespace store
