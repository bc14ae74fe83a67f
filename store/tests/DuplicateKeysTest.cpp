/*
 * Checks the keys by which two spellings of a phone, e-mail or name count as the same, and the
 * folding of full-width characters to ASCII. Pairs of spellings go through expectKeys, which runs
 * one key function over both and holds the result against the expected verdict. The folding tests
 * stand apart: one fixes the UTF-16 result by hand, and the next takes that function as the
 * yardstick for its UTF-8 twin.
 */
#include "DuplicateKeys.h"
#include "QtPrinters.h"
#include "TextFold.h"

#include <gtest/gtest.h>

using namespace store;

namespace {

struct SameCase
{
    QString a;
    QString b;
    // Rows with false matter as much as the others: they catch a key that folds too much.
    bool same;
};

void expectKeys(QString (*key)(const QString&), const QList<SameCase>& cases)
{
    for (const SameCase& c : cases) {
        const QString a = key(c.a);
        const QString b = key(c.b);
        // Two empty keys would be equal, so a row expecting equality could pass without either
        // text being recognised. Checking one side is enough there, as the other must equal it.
        EXPECT_FALSE(a.isEmpty()) << c.a.toStdString();
        EXPECT_EQ(a == b, c.same) << c.a.toStdString() << " / " << c.b.toStdString() << " → "
                                  << a.toStdString() << " / " << b.toStdString();
    }
}

} // namespace

TEST(DuplicateKeys, phonesAreOneNumberWrittenAnyWayButNeverByTheirLastDigits)
{
    const QString mobile = QStringLiteral("13800138000");
    // Separators, full-width digits and the prefixes +86, 0086 and 86 drop out before a mobile
    // number. After a country prefix a landline matches with or without its area code's zero: "+86
    // 10 1234 5678" and "010-12345678" are one number.
    expectKeys(phoneKey,
               {
                   {QStringLiteral("+86 138-0013-8000"), mobile, true},
                   {QStringLiteral("１３８００１３８０００"), mobile, true},
                   {QStringLiteral("0086 13800138000"), mobile, true},
                   {QStringLiteral("138 0013 8000"), mobile, true},
                   {QStringLiteral("8613800138000"), mobile, true},
                   {QStringLiteral("(138)\u30000013/8000"), mobile, true},
                   {QStringLiteral("＋８６\u3000１３８．００１３．８０００"), mobile, true},
                   {QStringLiteral("13900138000"), mobile, false},
                   {QStringLiteral("3800138000"), mobile, false},
                   {QStringLiteral("+86 138001380001"), mobile, false},
                   {QStringLiteral("010-12345678"), QStringLiteral("01012345678"), true},
                   {QStringLiteral("+86 10 1234 5678"), QStringLiteral("010-12345678"), true},
                   {QStringLiteral("0086-010-12345678"), QStringLiteral("010 12345678"), true},
                   {QStringLiteral("12345678"), QStringLiteral("010-12345678"), false},
                   // 86 before a landline may be its own area code's digits.
                   {QStringLiteral("8612345678"), QStringLiteral("012345678"), false},
                   {QStringLiteral("+1 415 555 0100"), QStringLiteral("4155550100"), false},
               });
    // Text without a digit gives an empty key. These rows cannot go through expectKeys, which
    // demands a key.
    for (const QString& nothing : {QString(), QStringLiteral(" - "), QStringLiteral("\u3000()")})
        EXPECT_TRUE(phoneKey(nothing).isEmpty()) << nothing.toStdString();
    // The pairs only show that keys agree; this fixes the form itself, eleven bare digits without
    // the country code.
    EXPECT_EQ(phoneKey(QStringLiteral("+86 138-0013-8000")), mobile);
}

TEST(DuplicateKeys, emailsCompareInLowerCaseWithoutOuterBlanks)
{
    expectKeys(emailKey,
               {
                   {QStringLiteral("Wang@QQ.com"), QStringLiteral("wang@qq.com"), true},
                   {QStringLiteral(" wang@qq.com\u3000"), QStringLiteral("wang@qq.com"), true},
                   {QStringLiteral("wang@qq.com"), QStringLiteral("wang1@qq.com"), false},
               });
}

TEST(DuplicateKeys, namesCompareWithoutBlanksAndWithFullWidthLatinFolded)
{
    // Blanks vanish inside a name too, but case stays: the last row folds ＡＢＣ to "ABC", which
    // still differs from "abc".
    expectKeys(nameKey, {
                            {QStringLiteral("王 小明"), QStringLiteral("王小明"), true},
                            {QStringLiteral("王\u3000小明 "), QStringLiteral("王小明"), true},
                            {QStringLiteral("ＡＢＣ公司"), QStringLiteral("ABC公司"), true},
                            {QStringLiteral("David Wang"), QStringLiteral("DavidWang"), true},
                            {QStringLiteral("王小明"), QStringLiteral("王晓明"), false},
                            {QStringLiteral("abc"), QStringLiteral("ＡＢＣ"), false},
                        });
}

TEST(TextFold, fullWidthAsciiAndTheIdeographicSpaceFoldAndNothingElse)
{
    // Full-width forms lie 0xFEE0 above ASCII, so Ａ, U+FF21, becomes 0x41. The ideographic space
    // U+3000 does not fit that offset and needs a case of its own.
    EXPECT_EQ(foldFullWidth(u"！ＡＺａｚ０９～\u3000＜，＂"), QStringLiteral("!AZaz09~ <,\""));
    // Just outside the block, half-width katakana, CJK punctuation and letters stay.
    const QString untouched = QStringLiteral("\uFF00\uFF5F\uFF61。、「王é😀");
    EXPECT_EQ(foldFullWidth(untouched), untouched);
    EXPECT_EQ(foldFullWidth(u""), QString());
}

// The search folds stored values as UTF-8 and typed text as UTF-16: both must agree on every
// character near the folded ones, at the start, middle and end of a text.
TEST(TextFold, theUtf8FoldAgreesWithTheTextFoldCharacterByCharacter)
{
    // The first range surrounds U+3000, the second the full-width block. Neither touches the
    // surrogates, so each value is a character that UTF-8 can encode.
    for (const auto& [first, last] : {std::pair(0x2F00u, 0x3100u), std::pair(0xFE00u, 0xFFFDu)}) {
        for (char32_t c = first; c <= last; ++c) {
            for (const QString& text :
                 {QString::fromUcs4(&c, 1), QStringLiteral("王") + QString::fromUcs4(&c, 1) + u'a'}) {
                const QByteArray utf8 = text.toUtf8();
                const std::optional<std::string> folded =
                    foldFullWidthUtf8({utf8.constData(), std::size_t(utf8.size())});
                const QByteArray expected = foldFullWidth(text).toUtf8();
                // No result means that nothing needed folding, and the input bytes then stand as
                // the answer.
                EXPECT_EQ(folded ? QByteArray::fromStdString(*folded) : utf8, expected)
                    << "U+" << std::hex << uint(c);
                // A fold that returns an unchanged copy fails here, even though its text is right.
                EXPECT_EQ(folded.has_value(), expected != utf8) << "U+" << std::hex << uint(c);
            }
        }
    }
    // These are the first two bytes of a three-byte full-width character. A sequence cut short at
    // the end counts as nothing to fold.
    EXPECT_FALSE(foldFullWidthUtf8("\xEF\xBC"));
}
