#include "Codepage.h"

#include "StoreError.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray toCodepage(const QString& text)
{
    // Stateless: the whole text is one call, so a surrogate left open at its end is an error
    // instead of state kept for a next call that never comes.
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        throw StoreError(
            QStringLiteral("文本中有无法编码的字符（不成对的 UTF-16 代理项），不能使用"));
    return bytes;
}

QString fromCodepage(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}
