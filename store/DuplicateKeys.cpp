#include "DuplicateKeys.h"

#include "TextFold.h"

namespace store {

namespace {

bool isPhoneSeparator(QChar c)
{
    return c.isSpace() || c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'/';
}

bool isMobile(QStringView number)
{
    if (number.size() != 11 || number.front() != u'1')
        return false;
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A number written with the country code as it is dialled at home.
QString withoutCountryCode(const QString& number)
{
    for (const QLatin1StringView code : {QLatin1StringView("+86"), QLatin1StringView("0086")}) {
        if (!number.startsWith(code))
            continue;
        const QString national = number.mid(code.size());
        if (national.isEmpty() || isMobile(national) || national.startsWith(u'0'))
            return national;
        return u'0' + national;
    }
    // A bare 86 is taken off a mobile number alone: before a landline it may be an area code.
    if (number.startsWith(QLatin1StringView("86")) && isMobile(QStringView(number).mid(2)))
        return number.mid(2);
    return number;
}

} // namespace

QString phoneKey(const QString& text)
{
    QString number;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC))
        if (!isPhoneSeparator(c))
            number += c;
    return withoutCountryCode(number);
}

QString emailKey(const QString& text)
{
    return text.trimmed().toLower();
}

QString nameKey(const QString& text)
{
    QString name = foldFullWidth(text);
    name.removeIf([](QChar c) { return c.isSpace(); });
    return name;
}

} // namespace store
