#include "Duplicates.h"

#include "DbAccess.h"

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

bool hasNotDuplicateTable(const QSqlDatabase& db)
{
    Statement query(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = '非重复联系人表'"));
    query.exec();
    return query.next();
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

void ensureNotDuplicateTable(const QSqlDatabase& db)
{
    // Opening reads only: the table is made once, in one go with its index and trigger.
    if (hasNotDuplicateTable(db))
        return;
    Transaction transaction(db);
    // Another copy of the program may have made it while this one waited for the file.
    if (!hasNotDuplicateTable(db)) {
        execFixed(db, QStringLiteral("CREATE TABLE 非重复联系人表 (联系人ID INTEGER NOT NULL, "
                                     "另一联系人ID INTEGER NOT NULL, PRIMARY KEY (联系人ID, "
                                     "另一联系人ID)) WITHOUT ROWID"));
        execFixed(db, QStringLiteral("CREATE INDEX 非重复联系人表_另一联系人ID ON 非重复联系人表 "
                                     "(另一联系人ID)"));
        execFixed(db, QStringLiteral("CREATE TRIGGER 非重复联系人表_随联系人删除 AFTER DELETE ON "
                                     "通讯录表 BEGIN DELETE FROM 非重复联系人表 WHERE 联系人ID = "
                                     "OLD.联系人ID OR 另一联系人ID = OLD.联系人ID; END"));
    }
    transaction.commit();
}

NotDuplicatePairs notDuplicatePairs(const QSqlDatabase& db)
{
    NotDuplicatePairs pairs;
    Statement rows(db, QStringLiteral("SELECT 联系人ID, 另一联系人ID FROM 非重复联系人表"));
    rows.exec();
    while (rows.next())
        pairs.insert({rows.value(0).toInt(), rows.value(1).toInt()});
    return pairs;
}

void addNotDuplicatePairs(const QSqlDatabase& db, QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Transaction transaction(db);
    Statement insert(db, QStringLiteral("INSERT OR IGNORE INTO 非重复联系人表 (联系人ID, "
                                        "另一联系人ID) VALUES (?, ?)"));
    for (qsizetype i = 0; i < ids.size(); ++i)
        for (qsizetype j = i + 1; j < ids.size(); ++j) {
            insert.bind(ids.at(i)).bind(ids.at(j));
            insert.exec();
        }
    transaction.commit();
}

} // namespace store
