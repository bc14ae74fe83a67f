#pragma once

#include "Duplicates.h"
#include "ImportPlan.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class TDM;

namespace transfer {

// A card whose UID is new to the book, paired with the contact of the book it looks like.
struct Pairing
{
    qint64 friendId = 0;
    bool several = false; // it looked like several contacts: this is the lowest 联系人ID
};

// What the cards of a file are compared with: the book's contacts as the duplicate rule
// compares them, by their keys, so a large file against a large book stays quick; and which
// of the file's UIDs the book has. It holds the book as it was when read.
class BookKeys
{
public:
    // Raises StoreError.
    BookKeys(TDM& dm, const ImportScan& scan);
    Q_DISABLE_COPY_MOVE(BookKeys)

    bool inBook(const QString& uid) const { return m_uidsInBook.contains(uid); }
    const store::DuplicateIndex& index() const { return m_index; }
    // The contacts the file's cards update by their UIDs.
    const QSet<int>& updatedByUid() const { return m_updatedByUid; }

private:
    store::DuplicateIndex m_index;
    QSet<QString> m_uidsInBook;
    QSet<int> m_updatedByUid;
};

// One pass of a file's cards over the book's keys: each contact of the book is paired with
// one card at most.
class CardMatcher
{
public:
    CardMatcher(TDM& dm, const BookKeys& book, const ImportPlan& plan);
    Q_DISABLE_COPY_MOVE(CardMatcher)

    // Whether a contact of the book has the UID.
    bool inBook(const QString& uid) const { return m_book.inBook(uid); }

    // The contact a card of the book's new UIDs looks like: its values are those of
    // plan.fieldNames, its category named. Of the contacts it matches by the duplicate rule,
    // the lowest 联系人ID that no UID of the file names and no earlier card took; a card
    // repeating an earlier card's UID gets that card's pairing. Raises StoreError.
    std::optional<Pairing> pair(const QString& uid, const QStringList& values,
                                const QString& category);

private:
    store::ContactKeys keysOf(const QStringList& values, const QString& category);

    TDM& m_dm;
    const BookKeys& m_book;
    QList<std::pair<qsizetype, store::DuplicateRole>> m_roles; // by place in plan.fieldNames
    QSet<int> m_taken;
    QHash<QString, std::optional<Pairing>> m_byUid;
    QHash<QString, int> m_categories;
};

} // namespace transfer
