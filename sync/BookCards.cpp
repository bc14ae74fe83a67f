#include "BookCards.h"

#include "ContactCursor.h"
#include "ContactImport.h"
#include "DataModule.h"
#include "PropertyKinds.h"
#include "VCardReader.h"
#include "VCardWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace carddav {

namespace {

const QString kCategories = QStringLiteral("CATEGORIES");
const QString kBirthday = QStringLiteral("BDAY");

// The properties export writes from the book's fields and category.
QStringList mappedNames()
{
    static const QStringList names = [] {
        QStringList list = {QStringLiteral("FN"), QStringLiteral("X-QINGHE-FIELD"), kCategories,
                            QStringLiteral("UID")};
        for (const transfer::PropertyKind& kind : transfer::propertyKinds())
            list << kind.property;
        list.removeDuplicates();
        return list;
    }();
    return names;
}

// The card's categories in order, still escaped. The first is the contact's category here,
// as import takes it; a contact has one, a phone's card may have several.
QStringList categoriesOf(const NormalCard& card)
{
    QStringList categories;
    for (const CardProperty& property : card.properties())
        if (property.name == kCategories)
            categories << transfer::components(property.value, u',');
    return categories;
}

// One CATEGORIES property: first in the first place, the others after it, none twice.
CardProperty categoriesProperty(const QString& first, QStringList others)
{
    others.removeAll(first);
    others.removeAll(QString());
    return {kCategories, kCategories, (QStringList{first} + others).join(u',')};
}

// The book's category in the first place, the server's others after it. A contact without
// one here keeps that first place empty: the next import would otherwise take one of the
// others for its category, and the upload after that would drop it.
QList<CardProperty> categoriesToSend(const NormalCard& agreed, const NormalCard& fromBook)
{
    const CardProperty property =
        categoriesProperty(categoriesOf(fromBook).value(0), categoriesOf(agreed).mid(1));
    if (property.value.isEmpty())
        return {};
    return {property};
}

// The server's birthdays the book could not take, while it holds none: import leaves a date
// without a year out of the date field, so the book's card lacks it without anyone clearing it.
QList<CardProperty> untakenBirthdays(const NormalCard& agreed, const NormalCard& fromBook)
{
    const auto isBirthday = [](const CardProperty& property) { return property.name == kBirthday; };
    if (std::any_of(fromBook.properties().begin(), fromBook.properties().end(), isBirthday))
        return {};
    QList<CardProperty> kept;
    for (const CardProperty& property : agreed.properties())
        if (isBirthday(property) && transfer::isYearless(property.value))
            kept << property;
    return kept;
}

QStringList bookValues(const NormalCard& card)
{
    QStringList values = {kCategories + u':' + categoriesOf(card).value(0)};
    for (const CardProperty& property : card.properties())
        if (property.name != u"UID" && property.name != kCategories &&
            mappedNames().contains(property.name))
            values << property.name + u':' + property.value;
    values.sort();
    return values;
}

} // namespace

bool BookCards::sameBookValues(const NormalCard& a, const NormalCard& b)
{
    return bookValues(a) == bookValues(b);
}

QHash<qint64, NormalCard> BookCards::cardsOf(const QSet<qint64>& ids) const
{
    QHash<qint64, NormalCard> cards;
    if (ids.isEmpty())
        return cards;
    std::vector<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    store::ContactCursor cursor(m_dm, std::move(sorted));
    TPerson person;
    QString category;
    while (cursor.next(person, category)) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // A writer of its own per card: each card then describes its fields fully.
        transfer::VCardWriter(buffer, false, cursor.fields()).write(person, category, cursor.uid());
        cards.insert(person.FriendId, NormalCard::parse(buffer.data()));
    }
    return cards;
}

NormalCard BookCards::uploadCard(const NormalCard& agreed, const NormalCard& fromBook)
{
    if (agreed.properties().isEmpty())
        return fromBook;
    QList<CardProperty> mapped = fromBook.properties();
    mapped.removeIf([](const CardProperty& property) { return property.name == kCategories; });
    return agreed.replaced(mappedNames(), mapped + categoriesToSend(agreed, fromBook) +
                                              untakenBirthdays(agreed, fromBook));
}

NormalCard BookCards::withFirstCategory(const NormalCard& card, const QString& category)
{
    return card.replaced({kCategories}, {categoriesProperty(category, categoriesOf(card))});
}

QStringList BookCards::write(const QList<NormalCard>& cards) const
{
    if (cards.isEmpty())
        return {};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.vcf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw transfer::TransferError(
                QStringLiteral("无法写临时文件 %1：%2").arg(path, file.errorString()));
        for (const NormalCard& card : cards)
            file.write(card.text());
    }
    transfer::ImportSettings settings;
    settings.skipBad = true;
    settings.existing = transfer::ExistingContacts::Replace;
    // A server card is our contact only by its UID: a card kept apart after a conflict looks
    // like the contact it split from.
    settings.pairLookAlikes = false;
    const transfer::ImportSummary summary =
        transfer::importFile(m_dm, transfer::scanFile(path), settings);
    return summary.skippedRecords;
}

} // namespace carddav
