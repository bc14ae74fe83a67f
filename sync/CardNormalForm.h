#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace carddav {

// One property of a card in one spelling: the group dropped, name and parameter names in
// capitals, parameters and TYPE values sorted. head is the name with its parameters: two
// values under the same head are two values of the same field.
struct CardProperty
{
    QString name;
    QString head;
    QString value;

    bool operator==(const CardProperty&) const = default;
};

// A card as the sync compares it: servers reorder properties and parameters and fold lines
// their own way, so "changed" is decided on this form, never on the bytes. Lines unfolded,
// properties sorted; the server's own stamps (PRODID, REV) left out.
class NormalCard
{
public:
    static NormalCard parse(const QByteArray& card);

    // Why it is no card the sync can take (no BEGIN:VCARD … END:VCARD, no UID); empty if it is.
    QString problem() const { return m_problem; }
    QString uid() const;
    const QList<CardProperty>& properties() const { return m_properties; }
    QStringList valuesOf(const QString& head) const;

    // The card without the properties of those names, with the others' in their place.
    NormalCard replaced(const QStringList& names, const QList<CardProperty>& properties) const;
    NormalCard withUid(const QString& uid) const;

    // vCard text in this form; parse(text()) gives it back unchanged.
    QByteArray text() const;
    bool operator==(const NormalCard& other) const { return m_properties == other.m_properties; }

private:
    void sort();

    QList<CardProperty> m_properties; // VERSION first, the others sorted
    QString m_problem;
};

} // namespace carddav
