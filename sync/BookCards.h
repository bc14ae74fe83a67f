#pragma once

#include "CardNormalForm.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

class TDM;

namespace carddav {

// The book's side of the cards: contacts written as export writes them, and server cards
// written into the book as import makes them (the same fields, names and limits).
class BookCards
{
public:
    explicit BookCards(TDM& dm) : m_dm(dm) {}

    // The contacts' cards by 联系人ID, as export writes them. Raises StoreError.
    QHash<qint64, NormalCard> cardsOf(const QSet<qint64>& ids) const;

    // What goes up for a contact: the card last agreed with the server with only the
    // properties the book maps replaced, so what the book does not hold (PHOTO, IMPP, unknown
    // X- properties, categories after the first, a birthday without a year while the book has
    // none) survives; the book's own card when the server has none yet.
    static NormalCard uploadCard(const NormalCard& agreed, const NormalCard& fromBook);

    // The card in that category here, its own categories kept after it. The category is
    // written as it is: it needs no escaping.
    static NormalCard withFirstCategory(const NormalCard& card, const QString& category);

    // Whether the two hold the same values in the properties the book maps, whatever their
    // parameters; of the categories only the first, the one a contact holds.
    static bool sameBookValues(const NormalCard& a, const NormalCard& b);

    // Writes the cards into the book in one import: a card whose UID a contact has makes it
    // hold exactly the card's values (a value the card lacks is emptied, as the phone cleared
    // it), any other becomes a new contact. Returns the cards left out, each with its reason.
    // Raises TransferError.
    QStringList write(const QList<NormalCard>& cards) const;

private:
    TDM& m_dm;
};

} // namespace carddav
