/*
 * Merges field by field, keyed by head: a head counts as changed when its list of values differs
 * from the one in base, also when it was added or deleted.
 */
#include "CardMerge.h"

#include <QSet>

namespace carddav {

namespace {

QSet<QString> heads(const NormalCard& card)
{
    QSet<QString> found;
    for (const CardProperty& property : card.properties())
        found.insert(property.head);
    return found;
}

QSet<QString> changedHeads(const NormalCard& base, const NormalCard& changed)
{
    QSet<QString> result;
    for (const QString& head : heads(base) | heads(changed))
        if (base.valuesOf(head) != changed.valuesOf(head))
            result.insert(head);
    return result;
}

} // namespace

std::optional<NormalCard> mergeCards(const NormalCard& base, const NormalCard& here,
                                     const NormalCard& server)
{
    const QSet<QString> changedHere = changedHeads(base, here);
    const QSet<QString> changedThere = changedHeads(base, server);
    // The same edit on both sides is no conflict: TEL 1 in base and 2 on both sides gives 2.
    for (const QString& head : changedHere& changedThere)
        if (here.valuesOf(head) != server.valuesOf(head))
            return std::nullopt;
    // The server's card with the fields changed here taken from here.
    QList<CardProperty> merged;
    // A field deleted here is dropped in this loop, and the next one finds no value to add.
    for (const CardProperty& property : server.properties())
        if (!changedHere.contains(property.head))
            merged << property;
    for (const CardProperty& property : here.properties())
        if (changedHere.contains(property.head))
            merged << property;
    // With the names of both cards, replaced() clears the server's old properties and accepts
    // names only here has.
    QStringList names;
    for (const CardProperty& property : server.properties() + here.properties())
        names << property.name;
    names.removeDuplicates();
    return server.replaced(names, merged);
}

} // namespace carddav
