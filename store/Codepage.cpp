#include "Codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray toCodepage(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString fromCodepage(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}
