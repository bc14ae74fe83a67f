/*
 * Folds full-width ASCII and the ideographic space to plain ASCII, once over UTF-16 and once
 * directly over UTF-8 bytes. Both must cover the same characters.
 */
#include "TextFold.h"

namespace store {

QString foldFullWidth(QStringView text)
{
    constexpr char16_t kFirstWide = 0xFF01;
    constexpr char16_t kLastWide = 0xFF5E;
    constexpr char16_t kWideOffset = 0xFEE0;
    constexpr char16_t kIdeographicSpace = 0x3000;
    // Each input unit yields exactly one output unit, so the loop fills the whole uninitialised
    // buffer.
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // For example, U+FF21 less 0xFEE0 is 0x41, “A”.
        if (u >= kFirstWide && u <= kLastWide)
            *out++ = QChar(char16_t(u - kWideOffset));
        else if (u == kIdeographicSpace)
            *out++ = QLatin1Char(' ');
        else
            *out++ = c;
    }
    return folded;
}

std::optional<std::string> foldFullWidthUtf8(std::string_view text)
{
    // U+FF01 to U+FF3F are EF BC 81 to EF BC BF, U+FF40 to U+FF5E are EF BD 80 to EF BD 9E,
    // U+3000 is E3 80 80.
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // Returns 0 where no foldable three-byte sequence starts.
    const auto foldedAt = [&](std::size_t at) -> char {
        if (at + 2 >= text.size())
            return 0;
        const unsigned char third = byte(at + 2);
        // EF BC A1 gives A1 - 60 = 41, “A”.
        if (byte(at) == 0xEF && byte(at + 1) == 0xBC && third >= 0x81 && third <= 0xBF)
            return char(third - 0x60);
        // EF BD 81 gives 81 - 20 = 61, “a”.
        if (byte(at) == 0xEF && byte(at + 1) == 0xBD && third >= 0x80 && third <= 0x9E)
            return char(third - 0x20);
        if (byte(at) == 0xE3 && byte(at + 1) == 0x80 && third == 0x80)
            return ' ';
        return 0;
    };
    std::optional<std::string> folded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char ascii = foldedAt(at);
        // The copy starts at the first foldable character, with all before it; until then nothing
        // is allocated.
        if (ascii != 0 && !folded)
            folded.emplace(text.substr(0, at));
        if (!folded)
            continue;
        if (ascii != 0) {
            *folded += ascii;
            // The loop's own step adds the third byte.
            at += 2;
        } else {
            *folded += text[at];
        }
    }
    return folded;
}

} // namespace store
