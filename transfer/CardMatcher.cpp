/*
 * Pairs the cards of a file with contacts of the book they resemble, by the fields the duplicate
 * rule compares. BookKeys reads the book in its constructor and does not change afterwards; a
 * CardMatcher keeps a reference to it, so it must outlive the matcher. The matcher holds the state
 * of one pass, and each pairing narrows what later cards can get, so the order of the calls
 * matters.
 */
#include "CardMatcher.h"

#include "DataModule.h"
#include "DuplicateFields.h"

namespace transfer {

namespace {

std::vector<store::ContactKeys> bookKeys(TDM& dm)
{
    QStringList fieldNames;
    dm.GetFieldList(&fieldNames);
    return dm.ComparedValues(duplicateFields(fieldNames));
}

} // namespace

BookKeys::BookKeys(TDM& dm, const ImportScan& scan) : m_index(bookKeys(dm))
{
    for (const QString& uid : scan.uids)
        if (const int friendId = dm.ContactWithUid(uid); friendId >= 0) {
            m_uidsInBook.insert(uid);
            m_updatedByUid.insert(friendId);
        }
}

CardMatcher::CardMatcher(TDM& dm, const BookKeys& book, const ImportPlan& plan)
    : m_dm(dm), m_book(book),
      // A contact that a card will update by its UID is no other card's duplicate.
      m_taken(book.updatedByUid())
{
    for (const store::DuplicateField& field : duplicateFields(plan.fieldNames))
        m_roles.append({plan.fieldNames.indexOf(field.name), field.role});
}

std::optional<Pairing> CardMatcher::pair(const QString& uid, const QStringList& values,
                                         const QString& category)
{
    if (const auto earlier = m_byUid.constFind(uid); !uid.isEmpty() && earlier != m_byUid.cend())
        return *earlier;
    const QList<int> matches = m_book.index().matches(keysOf(values, category));
    std::optional<Pairing> pairing;
    for (const int friendId : matches)
        if (!m_taken.contains(friendId)) {
            // Contacts already taken still count for "several": matches 4 and 9 with 4 taken give
            // contact 9 and several = true.
            pairing = Pairing{friendId, matches.size() > 1};
            m_taken.insert(friendId);
            break;
        }
    // A card that matched nothing is remembered too, so its repeat is not matched afresh.
    if (!uid.isEmpty())
        m_byUid.insert(uid, pairing);
    return pairing;
}

store::ContactKeys CardMatcher::keysOf(const QStringList& values, const QString& category)
{
    store::ContactKeys keys;
    for (const auto& [place, role] : std::as_const(m_roles))
        for (const QString& value : values.at(place).split(u'\n'))
            store::addKey(keys, role, value);
    if (!category.isEmpty()) {
        auto known = m_categories.constFind(category);
        // Each category name is looked up once per matcher; a negative id becomes 0.
        if (known == m_categories.cend())
            known = m_categories.insert(category, std::max(0, m_dm.GetFriendTypeId(category)));
        keys.category = *known;
    }
    return keys;
}

} // namespace transfer
