#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>
#include <vector>

// Finding Chinese values by their pinyin: "zs", "zhangsan" or "zhang san" find 张三.
namespace store {

// The readings of a value in lower-case ASCII, empty when the value has no Han character
// with a reading. A run of Han characters and Latin words is written as its syllables
// separated by blanks, a character's several readings separated by "|"; runs are separated
// by ",". Runs of Latin words alone are left out: the value's own text finds them already.
// Example: "曾国藩, Tom李" gives "ceng|zeng guo fan,tom li".
QByteArray pinyinReadings(const QString& value);

// The one reading a Han character is filed under, in lower-case ASCII: as a surname when it
// leads a name (曾 as zeng, 单 as shan), else its most common reading; empty for a character
// without a reading.
QByteArray fileReading(char32_t c, bool asSurname);

// The letters of some readings as bits a statement can test before it asks for a match:
// bit i (0-25) when a syllable starts with the i-th letter, bit 26 + i when the letter
// occurs anywhere.
qint64 pinyinLetterMask(std::string_view readings);

// A search text that is also looked for in the readings: Latin letters, with blanks or
// apostrophes between syllables if the user likes.
bool isPinyinText(const QString& text);

// A pinyin search text made ready to meet many readings.
class PinyinQuery
{
public:
    explicit PinyinQuery(const QString& text);

    // Whether the text, from the start of some syllable on, spells consecutive syllables
    // of one run, each by a leading part of one of its readings: the whole syllable, its
    // initial, or as much as the user typed. A blank or apostrophe in the text starts a
    // new syllable.
    bool matches(std::string_view readings) const;

    // The bits of pinyinLetterMask that readings the text spells must all have.
    qint64 requiredLetters() const;

private:
    std::string m_letters;
    std::vector<bool> m_startsSyllable; // the letter must be the first of a syllable
};

} // namespace store
