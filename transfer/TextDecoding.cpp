#include "TextDecoding.h"

#include <QStringDecoder>

#include <algorithm>

namespace transfer {

namespace {

// The codec keeps a character cut off at the end for input that never comes, and so drops it.
// A line break after the bytes ends any character, so a cut-off one becomes U+FFFD like any
// other bad bytes.
QString decodeGb18030(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030");
    if (!decoder.isValid())
        return QString::fromLocal8Bit(bytes);
    QString text = decoder.decode(bytes.toByteArray() + '\n');
    text.chop(1);
    return text;
}

} // namespace

QString decodeUnlabelled(QByteArrayView bytes)
{
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : decodeGb18030(bytes);
}

namespace {

// More characters of the charset than stray bytes: the label is right.
QString decodeDeclaredUtf8(QByteArrayView bytes, DecodingNotes* notes)
{
    // Read whole: a character cut off at the end is a stray byte too.
    const QString text = QString::fromUtf8(bytes);
    if (bytes.isValidUtf8())
        return text;
    const qsizetype replaced =
        text.count(QChar::ReplacementCharacter) - QByteArrayView(bytes).count("\xEF\xBF\xBD");
    const qsizetype nonAscii =
        std::count_if(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; }) -
        replaced;
    if (nonAscii > replaced) {
        if (notes)
            notes->replacedBytes += int(replaced);
        return text;
    }
    if (notes)
        ++notes->readAsGb18030;
    return decodeGb18030(bytes);
}

} // namespace

QString decodeCharset(QByteArrayView bytes, const QByteArray& charset, DecodingNotes* notes)
{
    const QByteArray name = charset.trimmed().toUpper();
    if (name.isEmpty())
        return decodeUnlabelled(bytes);
    if (name == "UTF-8" || name == "UTF8")
        return decodeDeclaredUtf8(bytes, notes);
    if (name == "GBK" || name == "GB2312" || name == "GB18030" || name == "CP936")
        return decodeGb18030(bytes);
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? QString(decoder.decode(bytes)) : decodeUnlabelled(bytes);
}

namespace {

// Where the last sequence of a chunk starts when it may go on in the next chunk.
qsizetype lastSequenceStart(const QByteArray& chunk)
{
    for (qsizetype back = 1; back <= 3 && back <= chunk.size(); ++back) {
        const uchar c = uchar(chunk.at(chunk.size() - back));
        if ((c & 0xC0) != 0x80)
            return c >= 0xC0 ? chunk.size() - back : chunk.size();
    }
    return chunk.size();
}

} // namespace

bool isValidUtf8(QIODevice& device)
{
    const qint64 start = device.pos();
    QByteArray carried;
    bool valid = true;
    while (valid && !device.atEnd()) {
        QByteArray chunk = carried + device.read(1 << 16);
        const qsizetype cut = device.atEnd() ? chunk.size() : lastSequenceStart(chunk);
        valid = QByteArrayView(chunk).first(cut).isValidUtf8();
        carried = chunk.mid(cut);
    }
    device.seek(start);
    return valid && QByteArrayView(carried).isValidUtf8();
}

void dropByteOrderMark(QByteArray& firstLine)
{
    if (firstLine.startsWith("\xEF\xBB\xBF"))
        firstLine.remove(0, 3);
}

} // namespace transfer
