#include "Duplicates.h"

#include <QHash>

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
        for (const QString& key : keys) {
            const auto first = m_first.constFind(key);
            if (first == m_first.cend()) {
                m_first.insert(key, place);
                continue;
            }
            if (*first == place)
                continue;
            QList<int>& shared = m_shared[key];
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

void addGroups(QList<DuplicateGroup>& groups, DuplicateReason reason, const Contacts& contacts,
               const KeyedContacts& keyed)
{
    for (auto it = keyed.shared().cbegin(); it != keyed.shared().cend(); ++it)
        groups.append({reason, it.key(), idsOf(contacts, it.value())});
}

// A shared name alone says little: it counts within one category, or between contacts that
// have nothing else to compare by.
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
            if (contact.phones.isEmpty() && contact.emails.isEmpty())
                bare.append(contact.id);
        }
        for (const QList<int>& ids : std::as_const(byCategory))
            if (ids.size() > 1)
                groups.append({DuplicateReason::Name, it.key(), ids});
        if (bare.size() > 1)
            groups.append({DuplicateReason::Name, it.key(), bare});
    }
}

bool allNotDuplicates(const QList<int>& ids, const NotDuplicatePairs& notDuplicates)
{
    for (qsizetype i = 0; i < ids.size(); ++i)
        for (qsizetype j = i + 1; j < ids.size(); ++j)
            if (!notDuplicates.contains({ids.at(i), ids.at(j)}))
                return false;
    return true;
}

} // namespace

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
    std::sort(found.begin(), found.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return std::tie(a.reason, a.ids, a.key) < std::tie(b.reason, b.ids, b.key);
    });
    QList<DuplicateGroup> groups;
    QSet<QList<int>> listed;
    for (DuplicateGroup& group : found) {
        if (listed.contains(group.ids) || allNotDuplicates(group.ids, notDuplicates))
            continue;
        listed.insert(group.ids);
        groups.append(std::move(group));
    }
    return groups;
}

} // namespace store
