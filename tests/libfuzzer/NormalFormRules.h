#pragma once

#include "CardNormalForm.h"
#include "FuzzSupport.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <random>

// What the normal form of a card owes the sync, whatever the server sent: normalising again
// changes nothing, and the same card with its lines and parameters in another order is the same
// card.

// The card's lines, a line that starts with a blank or a tab continuing the one before.
inline QStringList unfoldedLines(const QByteArray& card)
{
    QStringList lines;
    QStringList physical = QString::fromUtf8(card).split(u'\n');
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QString line = physical.at(i);
        if (i + 1 < physical.size() && line.endsWith(u'\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(u' ') || line.startsWith(u'\t')))
            lines.last() += line.mid(1);
        else
            lines << line;
    }
    return lines;
}

// "TEL;TYPE=cell,voice;PREF=1:138" with its parameters, and the values of its TYPE, shuffled.
// A head with quotes stays as it is: where its value starts is then the reader's own business.
template <typename Random> QString withParametersShuffled(const QString& line, Random& random)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || line.left(colon).contains(u'"'))
        return line;
    QStringList head = line.left(colon).split(u';');
    const QString name = head.takeFirst();
    for (QString& parameter : head) {
        if (!parameter.contains(u'=') ||
            parameter.section(u'=', 0, 0).trimmed().toUpper() != u"TYPE")
            continue;
        QStringList types = parameter.section(u'=', 1).split(u',');
        std::shuffle(types.begin(), types.end(), random);
        parameter = parameter.section(u'=', 0, 0) + u'=' + types.join(u',');
    }
    std::shuffle(head.begin(), head.end(), random);
    return (QStringList{name} + head).join(u';') + line.mid(colon);
}

// The card with its lines in another order, unfolded, and each line's parameters shuffled; none
// where a line would start with a blank, which reads as a fold.
inline std::optional<QByteArray> reordered(const QByteArray& card)
{
    std::minstd_rand random(qHash(card, 0));
    QStringList lines = unfoldedLines(card);
    if (std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.startsWith(u' ') || line.startsWith(u'\t');
        }))
        return std::nullopt;
    std::shuffle(lines.begin(), lines.end(), random);
    for (QString& line : lines)
        line = withParametersShuffled(line, random);
    // A byte order mark starts it, as the reading drops one there: a line that starts with a
    // mark of its own keeps it wherever it goes.
    return "\xEF\xBB\xBF" + lines.join(QStringLiteral("\r\n")).toUtf8();
}

inline QString shownCard(const QByteArray& card)
{
    return QString::fromUtf8(card).replace(u'\r', QStringLiteral("\\r"));
}

inline void checkNormalForm(const QByteArray& card)
{
    const carddav::NormalCard once = carddav::NormalCard::parse(card);
    const carddav::NormalCard twice = carddav::NormalCard::parse(once.text());
    FUZZ_REQUIRE(twice == once && twice.text() == once.text(),
                 shownCard(card) + QStringLiteral("\nnormalised\n") + shownCard(once.text()) +
                     QStringLiteral("\nnormalised again\n") + shownCard(twice.text()));
    FUZZ_REQUIRE(!once.problem().isEmpty() || twice.problem().isEmpty(),
                 shownCard(once.text()) + QStringLiteral("\nnormalised again: ") + twice.problem());
    const std::optional<QByteArray> variant = reordered(card);
    if (!variant)
        return;
    const carddav::NormalCard other = carddav::NormalCard::parse(*variant);
    FUZZ_REQUIRE(other == once && other.problem().isEmpty() == once.problem().isEmpty(),
                 shownCard(card) + QStringLiteral("\nnormalised\n") + shownCard(once.text()) +
                     u'\n' + once.problem() + QStringLiteral("\nreordered\n") +
                     shownCard(*variant) + QStringLiteral("\nnormalised\n") +
                     shownCard(other.text()) + u'\n' + other.problem());
}
