#include "TextFold.h"

namespace store {

QString foldFullWidth(QStringView text)
{
    constexpr char16_t kFirstWide = 0xFF01;
    constexpr char16_t kLastWide = 0xFF5E;
    constexpr char16_t kWideOffset = 0xFEE0;
    constexpr char16_t kIdeographicSpace = 0x3000;
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= kFirstWide && u <= kLastWide)
            *out++ = QChar(char16_t(u - kWideOffset));
        else if (u == kIdeographicSpace)
            *out++ = QLatin1Char(' ');
        else
            *out++ = c;
    }
    return folded;
}

} // namespace store
