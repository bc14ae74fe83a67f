#include "TextDecoding.h"

#include <QStringDecoder>

namespace transfer {

namespace {

QString decodeStrict(QStringDecoder& decoder, const QByteArray& bytes, bool& failed)
{
    const QString text = decoder.decode(bytes);
    failed = decoder.hasError();
    return text;
}

QString decodeGb18030(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLocal8Bit(bytes);
}

} // namespace

QString decodeUnlabelled(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    bool failed = false;
    const QString text = decodeStrict(utf8, bytes, failed);
    return failed ? decodeGb18030(bytes) : text;
}

QString decodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed().toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8")
        return decodeUnlabelled(bytes);
    if (name == "GBK" || name == "GB2312" || name == "GB18030" || name == "CP936")
        return decodeGb18030(bytes);
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? decoder.decode(bytes) : decodeUnlabelled(bytes);
}

bool isValidUtf8(QIODevice& device)
{
    const qint64 start = device.pos();
    QStringDecoder utf8(QStringDecoder::Utf8);
    bool valid = true;
    while (valid && !device.atEnd()) {
        utf8.decode(device.read(1 << 16));
        valid = !utf8.hasError();
    }
    // A sequence cut off at the end of the file is no valid UTF-8 either: a line break after
    // it shows it.
    if (valid) {
        utf8.decode(QByteArrayLiteral("\n"));
        valid = !utf8.hasError();
    }
    device.seek(start);
    return valid;
}

void dropByteOrderMark(QByteArray& firstLine)
{
    if (firstLine.startsWith("\xEF\xBB\xBF"))
        firstLine.remove(0, 3);
}

} // namespace transfer
