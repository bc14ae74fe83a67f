#include "BookCards.h"

#include "ContactCursor.h"
#include "ContactImport.h"
#include "DataModule.h"
#include "PropertyKinds.h"
#include "VCardWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace carddav {

namespace {

// The properties export writes from the book's fields and category.
QStringList mappedNames()
{
    static const QStringList names = [] {
        QStringList list = {QStringLiteral("FN"), QStringLiteral("X-QINGHE-FIELD"),
                            QStringLiteral("CATEGORIES"), QStringLiteral("UID")};
        for (const transfer::PropertyKind& kind : transfer::propertyKinds())
            list << kind.property;
        list.removeDuplicates();
        return list;
    }();
    return names;
}

QStringList bookValues(const NormalCard& card)
{
    QStringList values;
    for (const CardProperty& property : card.properties())
        if (property.name != u"UID" && mappedNames().contains(property.name))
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
    store::ContactCursor cursor(m_dm, 0, {}, PinyinSearch::Off);
    TPerson person;
    QString category;
    while (cursor.next(person, category)) {
        if (!ids.contains(person.FriendId))
            continue;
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
    return agreed.replaced(mappedNames(), fromBook.properties());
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
    settings.existing = transfer::ExistingContacts::Update;
    // A server card is our contact only by its UID: a card kept apart after a conflict looks
    // like the contact it split from.
    settings.pairLookAlikes = false;
    const transfer::ImportSummary summary =
        transfer::importFile(m_dm, transfer::scanFile(path), settings);
    return summary.skippedRecords;
}

} // namespace carddav
