/*
 * Turns Chinese text into lower-case ASCII pinyin and matches typed letters against it.
 * pinyinReadings cuts a value into characters and Latin words, CharacterReadings supplies each
 * character's alternatives, and ReadingsWriter joins them with the three separators.
 * PinyinQuery::matches and pinyinLetterMask take that same format apart again, so writer and
 * readers must change together. One CharacterReadings, built at first need, serves both
 * pinyinReadings and fileReading.
 */
#include "Pinyin.h"

#include "StoreError.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVarLengthArray>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace store {

namespace {

// 拼音表 stores text with these separators in it, so rows already written depend on them. They must
// differ from each other and from a-z.
constexpr char kRunSeparator = ',';
constexpr char kSyllableSeparator = ' ';
constexpr char kReadingSeparator = '|';

std::unique_ptr<icu::Transliterator> transliterator(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> result(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // A null result counts as failure even when the status reports none, so the members built from
    // this are never null.
    if (U_FAILURE(status) || !result)
        throw StoreError(QStringLiteral("拼音转写“%1”不可用：%2")
                             .arg(QLatin1String(id), QLatin1String(u_errorName(status))));
    return result;
}

QString transliterated(const icu::Transliterator& transliterator, const QString& text)
{
    // The buffer is a copy that transliterate rewrites in place. Its length may change, so the
    // result takes its size from the buffer, not from the text.
    icu::UnicodeString buffer(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    transliterator.transliterate(buffer);
    return QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
}

// Digits, blanks and punctuation drop out ("O'Neil 2" gives "oneil"), so a separator can't slip
// into a reading.
QByteArray asciiLetters(const QString& text)
{
    QByteArray letters;
    for (const QChar c : text.toLower())
        if (c >= u'a' && c <= u'z')
            letters += char(c.unicode());
    return letters;
}

// Further readings of the characters that have several, from the Unihan data the build
// ships with the program: code point in hexadecimal, a tab, readings separated by blanks.
QHash<char32_t, QStringList> polyphonicReadings()
{
    QFile file(QStringLiteral(":/store/polyphonic-readings.txt"));
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("多音字读音表缺失"));
    QHash<char32_t, QStringList> readings;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Passes over lines without a tab or with nothing before it, such as the empty piece after
        // a final line break.
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            readings.insert(char32_t(line.left(tab).toUInt(nullptr, 16)),
                            QString::fromUtf8(line.mid(tab + 1)).split(QLatin1Char(' ')));
    }
    return readings;
}

// Every character's readings are worked out once: a transliteration costs far more than
// a look-up.
class CharacterReadings
{
public:
    CharacterReadings()
        : m_han(transliterator("Han-Latin")), m_ascii(transliterator("Latin-ASCII")),
          m_further(polyphonicReadings())
    {
    }

    // The readings of a Han character joined by "|", empty when it has none. Every reading
    // a surname has is among them (曾 as zeng, 单 as shan), wherever the character stands.
    QByteArray han(char32_t c)
    {
        // Characters without a reading are remembered too, as an empty entry, and aren't
        // transliterated again.
        const auto known = m_characters.constFind(c);
        if (known != m_characters.constEnd())
            return *known;
        const QString character = QString::fromUcs4(&c, 1);
        // A compatibility ideograph has the readings of the character it stands for, which
        // the table carries under that character alone.
        const char32_t canonical =
            character.normalized(QString::NormalizationForm_C).toUcs4().value(0, c);
        // The transliterator's reading comes first, and fileReading relies on that order. Readings
        // that differ only in tone fall together here: zhòng and zhǒng are kept as one "zhong".
        QList<QByteArray> alternatives;
        for (const QString& reading :
             QStringList{transliterated(*m_han, character)} + m_further.value(canonical))
            for (const QByteArray& form : asciiForms(reading))
                if (!form.isEmpty() && !alternatives.contains(form))
                    alternatives << form;
        return *m_characters.insert(c, alternatives.join(kReadingSeparator));
    }

    QByteArray latinWord(const QString& word) const
    {
        const bool ascii =
            std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 0x80; });
        return asciiLetters(ascii ? word : transliterated(*m_ascii, word));
    }

private:
    // A reading without its tones; one with ü also with v, as pinyin keyboards type it.
    QList<QByteArray> asciiForms(const QString& reading) const
    {
        const QString lower = reading.toLower();
        QList<QByteArray> forms = {latinWord(lower)};
        // Decomposed, ǚ is u, the diaeresis, then the tone mark, so one replacement covers ü in
        // every tone: lǚ gives "lu" and "lv".
        QString decomposed = lower.normalized(QString::NormalizationForm_D);
        if (decomposed.contains(QStringLiteral("u\u0308")))
            forms << latinWord(decomposed.replace(QStringLiteral("u\u0308"), QStringLiteral("v")));
        return forms;
    }

    std::unique_ptr<icu::Transliterator> m_han;
    std::unique_ptr<icu::Transliterator> m_ascii;
    QHash<char32_t, QStringList> m_further;
    QHash<char32_t, QByteArray> m_characters;
};

CharacterReadings& characterReadings()
{
    // Built by the first call that needs it. If the constructor throws, the object stays unbuilt
    // and the next call tries again.
    static CharacterReadings readings;
    return readings;
}

// Collects the runs of a value; a run counts only once it holds a Han character.
class ReadingsWriter
{
public:
    void addSyllable(const QByteArray& readings, bool han)
    {
        // Leaving before the separator is added keeps double blanks out, which matches would read
        // as an empty syllable.
        if (readings.isEmpty())
            return;
        if (!m_run.isEmpty())
            m_run += kSyllableSeparator;
        m_run += readings;
        m_runHasHan = m_runHasHan || han;
    }

    // Drops a run of Latin words alone. Calling it again with nothing collected changes nothing,
    // so callers may end a run at every separator without producing ",,".
    void endRun()
    {
        if (m_runHasHan) {
            if (!m_readings.isEmpty())
                m_readings += kRunSeparator;
            m_readings += m_run;
        }
        m_run.clear();
        m_runHasHan = false;
    }

    QByteArray finish()
    {
        endRun();
        return m_readings;
    }

private:
    QByteArray m_readings;
    QByteArray m_run;
    bool m_runHasHan = false;
};

// Surnames read otherwise than the character's most common reading, and name prefixes such as
// 阿 in 阿明.
const QHash<char32_t, QByteArray>& surnameReadings()
{
    static const QHash<char32_t, QByteArray> readings = [] {
        // The keys are single UTF-16 units; a surname beyond U+FFFF would need a wider type here.
        const std::pair<char16_t, const char*> table[] = {
            {u'曾', "zeng"},  {u'单', "shan"}, {u'解', "xie"},   {u'仇', "qiu"},   {u'区', "ou"},
            {u'朴', "piao"},  {u'查', "zha"},  {u'盖', "ge"},    {u'缪', "miao"},  {u'覃', "qin"},
            {u'翟', "zhai"},  {u'乐', "yue"},  {u'尉', "yu"},    {u'秘', "bi"},    {u'折', "she"},
            {u'种', "chong"}, {u'员', "yun"},  {u'句', "gou"},   {u'召', "shao"},  {u'柏', "bai"},
            {u'薄', "bo"},    {u'黑', "he"},   {u'那', "na"},    {u'阚', "kan"},   {u'能', "nai"},
            {u'繁', "po"},    {u'蕃', "pi"},   {u'长', "chang"}, {u'重', "chong"}, {u'藏', "zang"},
            {u'石', "shi"},   {u'贾', "jia"},  {u'沈', "shen"},  {u'华', "hua"},   {u'任', "ren"},
            {u'燕', "yan"},   {u'宁', "ning"}, {u'纪', "ji"},    {u'过', "guo"},   {u'隗', "wei"},
            {u'冼', "xian"},  {u'逄', "pang"}, {u'葛', "ge"},    {u'曲', "qu"},    {u'殷', "yin"},
            {u'车', "che"},   {u'厍', "she"},  {u'乜', "nie"},   {u'眭', "sui"},   {u'祭', "zhai"},
            {u'缑', "gou"},   {u'褚', "chu"},  {u'谌', "chen"},  {u'都', "du"},    {u'郇', "huan"},
            {u'相', "xiang"}, {u'鲜', "xian"}, {u'宿', "su"},    {u'令', "ling"},  {u'粘', "nian"},
            {u'奇', "ji"},    {u'叶', "ye"},   {u'莫', "mo"},    {u'和', "he"},    {u'阿', "a"},
            {u'万', "wan"},   {u'沙', "sha"},  {u'雍', "yong"},  {u'应', "ying"},  {u'参', "shen"},
        };
        QHash<char32_t, QByteArray> result;
        for (const auto& [character, reading] : table)
            result.insert(character, reading);
        return result;
    }();
    return readings;
}

// Each alternative counts as a start: in "ceng|zeng" both c and z begin a syllable.
bool startsSyllable(std::string_view readings, size_t at)
{
    return at == 0 || readings[at - 1] == kSyllableSeparator || readings[at - 1] == kRunSeparator ||
           readings[at - 1] == kReadingSeparator;
}

} // namespace

QByteArray pinyinReadings(const QString& value)
{
    // Most values hold no Han character at all; they cost one look at each code unit.
    const bool mayHoldHan = std::any_of(value.begin(), value.end(), [](QChar c) {
        // Deliberately wide: kana and emoji pass as well, and the script test in the loop decides.
        // Surrogates must pass because Han characters beyond U+FFFF are written with them.
        return c.unicode() >= 0x2E80 || c.isSurrogate();
    });
    if (!mayHoldHan)
        return {};
    CharacterReadings& known = characterReadings();
    ReadingsWriter writer;
    QString word;
    // A whole Latin word goes in as one syllable, and it must go in before the next character or
    // the end of the run to keep its place.
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        writer.addSyllable(known.latinWord(word), false);
        word.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t c = value.at(i).unicode();
        if (value.at(i).isHighSurrogate() && i + 1 < value.size() &&
            value.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(value.at(i), value.at(i + 1));
            ++i;
        }
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Han) {
            endWord();
            // A character without a reading ends the run, so its neighbours don't become
            // consecutive syllables; the empty addSyllable after it adds nothing.
            const QByteArray readings = known.han(c);
            if (readings.isEmpty())
                writer.endRun();
            writer.addSyllable(readings, true);
            continue;
        }
        if (script == QChar::Script_Latin) {
            word += QString::fromUcs4(&c, 1);
        } else {
            // Blanks and digits end up here too: "Tom 李" gives only "li", as "tom" is then a run
            // without a Han character, while "Tom李" gives "tom li".
            endWord();
            writer.endRun();
        }
    }
    // A word at the very end is still pending; it has to join its run before finish closes it.
    endWord();
    return writer.finish();
}

QByteArray fileReading(char32_t c, bool asSurname)
{
    if (asSurname) {
        const auto surname = surnameReadings().constFind(c);
        if (surname != surnameReadings().constEnd())
            return *surname;
    }
    const QByteArray readings = characterReadings().han(c);
    // No separator means one reading or none, and both are returned whole. For 曾, "ceng|zeng"
    // gives "ceng" here, while the surname table gives "zeng".
    const qsizetype end = readings.indexOf(kReadingSeparator);
    return end < 0 ? readings : readings.first(end);
}

qint64 pinyinLetterMask(std::string_view readings)
{
    qint64 mask = 0;
    for (size_t at = 0; at < readings.size(); ++at) {
        const char c = readings[at];
        if (c < 'a' || c > 'z')
            continue;
        // The highest bit used is 51, beyond a 32-bit int, hence the qint64 before the shift. "li"
        // sets bit 11 for the initial l, and bits 37 and 34 for l and i.
        mask |= qint64(1) << (26 + (c - 'a'));
        if (startsSyllable(readings, at))
            mask |= qint64(1) << (c - 'a');
    }
    return mask;
}

// At least one letter is required, so a text that passes always gives PinyinQuery something to
// match.
bool isPinyinText(const QString& text)
{
    const auto isLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    return std::any_of(text.begin(), text.end(), isLetter) &&
           std::all_of(text.begin(), text.end(),
                       [&](QChar c) { return isLetter(c) || c == u' ' || c == u'\''; });
}

// Keeps m_letters and m_startsSyllable the same length. "zhang san" becomes "zhangsan" with only
// the s at index 5 marked; several separators in a row count as one.
PinyinQuery::PinyinQuery(const QString& text)
{
    bool afterSeparator = false;
    for (const QChar c : text.toLower()) {
        if (c >= u'a' && c <= u'z') {
            m_startsSyllable.push_back(afterSeparator);
            m_letters += char(c.unicode());
            afterSeparator = false;
        } else {
            afterSeparator = true;
        }
    }
}

qint64 PinyinQuery::requiredLetters() const
{
    if (m_letters.empty())
        return 0;
    // Only the first letter surely starts a syllable; later ones may lie inside one. Asking more
    // of them would reject rows that matches accepts.
    qint64 mask = qint64(1) << (m_letters.front() - 'a');
    for (const char c : m_letters)
        mask |= qint64(1) << (26 + (c - 'a'));
    return mask;
}

// Goes through the readings syllable by syllable, keeping every position in the typed letters that
// could come next. "zhs" against "zhang san": zhang covers "z" or "zh", so positions 1 and 2 stay
// open, and san supplies the s from position 2.
bool PinyinQuery::matches(std::string_view readings) const
{
    const size_t count = m_letters.size();
    // Also guards reach[0], which doesn't exist for a query without letters.
    if (count == 0)
        return false;
    // reach[j]: the next syllable may spell on from letter j. Letter 0 may start anywhere.
    QVarLengthArray<char, 64> reach(qsizetype(count), 0);
    // Kept apart from reach so that all alternatives of a syllable start from the same positions
    // and none continues where another stopped.
    QVarLengthArray<char, 64> next(qsizetype(count), 0);
    reach[0] = 1;
    const auto spells = [&](std::string_view reading) {
        for (size_t j = 0; j < count; ++j) {
            if (!reach[j])
                continue;
            // Stops at a marked letter unless it comes first: "xi an" doesn't match the single
            // syllable "xian" but does match "xi an".
            for (size_t n = 0; n < reading.size() && j + n < count &&
                               reading[n] == m_letters[j + n] &&
                               (n == 0 || !m_startsSyllable[j + n]);) {
                ++n;
                if (j + n == count)
                    return true;
                next[j + n] = 1;
            }
        }
        return false;
    };
    size_t at = 0;
    // The bound includes the end, so empty readings pass through once and fail; the final ++at
    // then leaves the loop.
    while (at <= readings.size()) {
        std::fill(next.begin(), next.end(), 0);
        // Lets a match begin at the next syllable as well, so "san" finds "zhang san".
        next[0] = 1;
        // One syllable: its readings up to the next blank or comma.
        for (;;) {
            size_t end = at;
            while (end < readings.size() && readings[end] != kSyllableSeparator &&
                   readings[end] != kRunSeparator && readings[end] != kReadingSeparator)
                ++end;
            if (spells(readings.substr(at, end - at)))
                return true;
            at = end;
            if (at == readings.size() || readings[at] != kReadingSeparator)
                break;
            ++at;
        }
        if (at < readings.size() && readings[at] == kSyllableSeparator) {
            std::swap(reach, next);
        } else {
            // After a comma, half-spelled positions are dropped, as a match may not cross from one
            // run into the next.
            std::fill(reach.begin(), reach.end(), 0);
            reach[0] = 1;
        }
        ++at;
    }
    return false;
}

} // namespace store
