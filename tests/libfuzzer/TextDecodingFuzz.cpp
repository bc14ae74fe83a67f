#include "FuzzSupport.h"
#include "TextDecoding.h"

#include <QBuffer>
#include <QStringEncoder>

namespace {

using transfer::decodeCharset;
using transfer::decodeUnlabelled;

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.left(64).toHex(' '));
}

// Valid UTF-8 text writes back to the bytes it came from, but for a byte order mark at the
// start, which Qt's reading drops.
bool writesBackTo(const QString& text, const QByteArray& bytes)
{
    return text.toUtf8() == (bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

// Text declared UTF-8 reads as Qt reads UTF-8, a stray byte as U+FFFD, and valid UTF-8 gives its
// bytes back; only a value that is no UTF-8 at all is read as GB18030. The notes count
// what was changed.
void requireDeclaredUtf8(const QByteArray& bytes)
{
    transfer::DecodingNotes notes;
    const QString text = decodeCharset(bytes, "UTF-8", &notes);
    if (QByteArrayView(bytes).isValidUtf8()) {
        FUZZ_REQUIRE(writesBackTo(text, bytes) && notes.replacedBytes == 0 &&
                         notes.readAsGb18030 == 0,
                     QStringLiteral("valid UTF-8 %1 changed").arg(hex(bytes)));
        return;
    }
    if (notes.readAsGb18030 == 1) {
        FUZZ_REQUIRE(text == decodeCharset(bytes, "GB18030") && notes.replacedBytes == 0,
                     QStringLiteral("%1 read as GB18030 differs").arg(hex(bytes)));
        return;
    }
    FUZZ_REQUIRE(notes.readAsGb18030 == 0 && text == QString::fromUtf8(bytes),
                 QStringLiteral("%1 read as UTF-8 differs from Qt's reading").arg(hex(bytes)));
    const qsizetype replaced =
        text.count(QChar::ReplacementCharacter) - bytes.count("\xEF\xBF\xBD");
    FUZZ_REQUIRE(notes.replacedBytes == replaced && replaced > 0,
                 QStringLiteral("%1: %2 bytes replaced, %3 counted")
                     .arg(hex(bytes))
                     .arg(replaced)
                     .arg(notes.replacedBytes));
}

// Bytes without a name read as UTF-8 when they are, byte-exact, else as GB18030.
void requireUnlabelled(const QByteArray& bytes)
{
    const QString text = decodeUnlabelled(bytes);
    if (QByteArrayView(bytes).isValidUtf8())
        FUZZ_REQUIRE(writesBackTo(text, bytes),
                     QStringLiteral("valid UTF-8 %1 changed").arg(hex(bytes)));
    else
        FUZZ_REQUIRE(text == decodeCharset(bytes, "GB18030"),
                     QStringLiteral("%1 not read as GB18030").arg(hex(bytes)));
}

// GB18030 never drops a byte: bytes that give no character give U+FFFD, so text without one
// writes back to the same bytes; and a value reads the same whole or line by line, as the
// readers cut it.
void requireGb18030(const QByteArray& bytes)
{
    const QString text = decodeCharset(bytes, "GBK");
    if (!text.contains(QChar::ReplacementCharacter)) {
        QStringEncoder encoder("GB18030");
        const QByteArray back = encoder.encode(text);
        FUZZ_REQUIRE(back == bytes, QStringLiteral("%1 read as \"%2\" without U+FFFD, written %3")
                                        .arg(hex(bytes), text, hex(back)));
    }
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n'))
        lines << decodeCharset(line, "GBK");
    FUZZ_REQUIRE(lines.join(u'\n') == text,
                 QStringLiteral("%1 reads otherwise line by line").arg(hex(bytes)));
}

// The file check agrees with Qt's and leaves the device where it was.
void requireFileCheck(QByteArray bytes)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const qint64 start = bytes.size() / 3;
    device.seek(start);
    const bool valid = transfer::isValidUtf8(device);
    FUZZ_REQUIRE(valid == QByteArrayView(bytes).sliced(start).isValidUtf8() &&
                     device.pos() == start,
                 QStringLiteral("%1 from byte %2").arg(hex(bytes)).arg(start));
}

} // namespace

// Any bytes as a value in each character set the readers meet, and as a file to check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = inputBytes(data, size);
    requireDeclaredUtf8(bytes);
    requireUnlabelled(bytes);
    requireGb18030(bytes);
    requireFileCheck(bytes);
    return 0;
}
