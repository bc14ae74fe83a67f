#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Possible duplicates: contacts that share a phone number, an e-mail address, or a name within
// one contact category (or with neither having a phone or e-mail).
namespace store {

enum class DuplicateRole { Name, Phone, Email };

// A field whose values take part in the comparison, and as what.
struct DuplicateField
{
    QString name;
    DuplicateRole role;
};

// What a group's contacts share, in the order groups are listed.
enum class DuplicateReason { Phone, Email, Name };

struct DuplicateGroup
{
    DuplicateReason reason;
    QString key;    // the shared value in the form it compares in
    QList<int> ids; // ascending, at least two
};

// "相同电话 13800138000", "相同电子邮件 …", "相同姓名 …".
QString reasonText(const DuplicateGroup& group);

// One contact's compared values, as keys.
struct ContactKeys
{
    int id = 0;
    int category = 0;
    QStringList phones;
    QStringList emails;
    QStringList names;
};

// Adds the key of one value of a compared field, unless the value matches nothing.
void addKey(ContactKeys& contact, DuplicateRole role, const QString& text);

// Pairs the user said are no duplicates, the lower id first.
using NotDuplicatePairs = QSet<std::pair<int, int>>;

// The groups of possible duplicates among the contacts, each set of contacts once (under the
// first reason), leaving out a group whose every pair is a not-duplicate pair.
QList<DuplicateGroup> duplicateGroups(const std::vector<ContactKeys>& contacts,
                                      const NotDuplicatePairs& notDuplicates);

// The contacts of a book by their keys: the ones a further contact would duplicate are looked
// up by its keys, never by comparing it with each.
class DuplicateIndex
{
public:
    explicit DuplicateIndex(std::vector<ContactKeys> contacts);

    // The ids of the contacts the given one is a possible duplicate of, ascending.
    QList<int> matches(const ContactKeys& contact) const;

private:
    using Places = QHash<QString, QList<qsizetype>>;

    std::vector<ContactKeys> m_contacts;
    Places m_phones;
    Places m_emails;
    Places m_names;
};

} // namespace store
