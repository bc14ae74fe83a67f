#include "SortKey.h"

#include "Pinyin.h"

#include <QList>

namespace store {

namespace {

// After the readings comes the name itself, so names that read alike keep a fixed order; the
// mark sorts below every reading character, so 李 comes before 李四.
constexpr char16_t kNameMark = u'\x01';
// Sorts after every letter: names that are filed under no letter come last.
constexpr char16_t kOtherMark = u'{';

bool isAsciiLetterOrDigit(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// Latin words in lower case and without accents (full-width letters too), one syllable for
// each Han character, separated by blanks; other characters only part words.
QString readingsOf(const QString& name)
{
    QString readings;
    bool inWord = false;
    const auto separate = [&] {
        if (!readings.isEmpty())
            readings += u' ';
    };
    const QList<uint> characters = name.toUcs4();
    for (const uint c : characters) {
        if (QChar::script(c) == QChar::Script_Han) {
            const QByteArray reading = fileReading(c, readings.isEmpty());
            if (!reading.isEmpty()) {
                separate();
                readings += QLatin1StringView(reading);
            }
            inWord = false;
            continue;
        }
        const QString folded = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1)
                                   .normalized(QString::NormalizationForm_KD)
                                   .toLower();
        for (const QChar part : folded) {
            if (!isAsciiLetterOrDigit(part.unicode())) {
                if (!part.isMark())
                    inWord = false;
                continue;
            }
            if (!inWord)
                separate();
            readings += part;
            inWord = true;
        }
    }
    return readings;
}

bool startsWithLetter(const QString& readings)
{
    return !readings.isEmpty() && readings.front() >= u'a' && readings.front() <= u'z';
}

} // namespace

QString nameSortKey(const QString& name)
{
    const QString trimmed = name.trimmed();
    // The first character alone decides the letter: "<b>" is no B.
    const qsizetype firstLength = trimmed.isEmpty() ? 0 : trimmed.front().isHighSurrogate() ? 2 : 1;
    if (!startsWithLetter(readingsOf(trimmed.first(qMin(firstLength, trimmed.size())))))
        return kOtherMark + trimmed;
    return readingsOf(trimmed) + kNameMark + trimmed;
}

QChar indexLetter(const QString& key)
{
    const QChar first = key.isEmpty() ? QChar(kOtherMark) : key.front();
    return first >= u'a' && first <= u'z' ? first.toUpper() : QChar(u'#');
}

QString firstKeyOfLetter(QChar letter)
{
    if (letter == u'#')
        return QString(kOtherMark);
    if (letter >= u'A' && letter <= u'Z')
        return QString(letter.toLower());
    return {};
}

} // namespace store
