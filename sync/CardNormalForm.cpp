/*
 * Turns vCard bytes into a sorted list of properties and back, so that different spellings of one
 * card compare equal. parse() unfolds the text, has parseLine() read the lines, with
 * normalParameters() building the head, and then sorts; values are kept as written. replaced() and
 * withUid() change a copy and sort again, because operator== compares the lists in order. A card
 * with a problem still carries the properties that could be read, so problem() has to be asked
 * before the card is used.
 */
#include "CardNormalForm.h"

#include <QRegularExpression>

#include <algorithm>

namespace carddav {

namespace {

// Splits at sep outside double quotes.
QStringList splitOutsideQuotes(const QString& text, QChar sep)
{
    // The quotes stay in the parts, so X-A="a;b" comes out whole. Empty parts are kept as well, so
    // the list has at least one element, which parseLine() needs for takeFirst().
    QStringList parts;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (c == sep && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

qsizetype valueColon(const QString& line)
{
    // A colon inside quotes belongs to a parameter: in X;P="a:b":1 the second colon is the one
    // found.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u':' && !quoted)
            return i;
    }
    return -1;
}

// Quoted only where the value needs it: servers drop quotes they find needless, but without
// them a separator inside would split the value, and outer blanks be trimmed, when read again.
QString quotedWhereNeeded(const QString& value, const QRegularExpression& separators)
{
    const bool needed = value.contains(separators) || value != value.trimmed();
    return needed ? u'"' + value + u'"' : value;
}

// "type=cell;VOICE;x-a=1" → "TYPE=CELL,VOICE", "X-A=1", sorted; none for a parameter name
// with a quote, which no writing keeps as it is.
std::optional<QStringList> normalParameters(const QStringList& written)
{
    static const QRegularExpression separators(QStringLiteral("[;:,]"));
    static const QRegularExpression typeSeparators(QStringLiteral("[;:]"));
    QStringList parameters;
    QStringList types; // TYPE=a;TYPE=b, TYPE=a,b and a bare 2.1 "a;b" are one list
    for (const QString& parameter : written) {
        const QString trimmed = parameter.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype equals = trimmed.indexOf(u'=');
        // Without an equals sign indexOf() gives -1, so mid(equals + 1) below starts at 0 and the
        // whole word becomes a TYPE value.
        const QString name =
            equals < 0 ? QStringLiteral("TYPE") : trimmed.left(equals).trimmed().toUpper();
        if (name.contains(u'"'))
            return std::nullopt;
        const QString value = trimmed.mid(equals + 1).remove(u'"');
        if (name != u"TYPE") {
            parameters << name + u'=' + quotedWhereNeeded(value, separators);
            continue;
        }
        for (const QString& type : value.split(u',', Qt::SkipEmptyParts))
            if (!type.trimmed().isEmpty())
                types << type.trimmed().toUpper();
    }
    types.sort();
    types.removeDuplicates();
    // The commas are the list's own, so typeSeparators leaves them out and CELL,VOICE stays
    // unquoted.
    if (!types.isEmpty())
        parameters << QStringLiteral("TYPE=") + quotedWhereNeeded(types.join(u','), typeSeparators);
    parameters.sort();
    return parameters;
}

std::optional<CardProperty> parseLine(const QString& line)
{
    const qsizetype colon = valueColon(line);
    // Zero is refused along with -1: a line that starts with its colon has no name.
    if (colon <= 0)
        return std::nullopt;
    // From item1.tel;type=cell:123 come the name TEL, the head TEL;TYPE=CELL and the value 123.
    QStringList head = splitOutsideQuotes(line.left(colon), u';');
    // The group ("item1.") is the writer's own.
    const QString name = head.takeFirst().toUpper().section(u'.', -1).trimmed();
    const std::optional<QStringList> parameters = normalParameters(head);
    if (name.isEmpty() || name.contains(u'"') || !parameters)
        return std::nullopt;
    return CardProperty{name, (QStringList{name} + *parameters).join(u';'), line.mid(colon + 1)};
}

// If these were kept, a new REV alone would make a card differ from its base.
bool isStamp(const QString& name)
{
    return name == u"PRODID" || name == u"REV";
}

} // namespace

NormalCard NormalCard::parse(const QByteArray& card)
{
    NormalCard normal;
    QString text = QString::fromUtf8(card);
    // Line ends come first: a fold written as CR LF and a blank matches the patterns below only
    // once the CR is gone.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n "), QString()).replace(QStringLiteral("\n\t"), QString());
    bool begun = false;
    bool ended = false;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const std::optional<CardProperty> property = parseLine(line);
        if (!property) {
            normal.m_problem = QStringLiteral("读不懂的一行：%1").arg(line.left(60));
            continue;
        }
        if (property->name == u"BEGIN") {
            if (begun)
                normal.m_problem = QStringLiteral("一张名片里套着另一张");
            begun = true;
        } else if (property->name == u"END") {
            ended = true;
        } else if (!isStamp(property->name)) {
            normal.m_properties << *property;
        }
    }
    // Sorted first: of two UIDs the one taken must not depend on the order the server wrote.
    normal.sort();
    // A missing BEGIN or END replaces an earlier problem, while a missing UID is reported only
    // when nothing else was wrong.
    if (!begun || !ended)
        normal.m_problem = QStringLiteral("不是完整的名片（缺 BEGIN:VCARD 或 END:VCARD）");
    else if (normal.m_problem.isEmpty() && normal.uid().isEmpty())
        normal.m_problem = QStringLiteral("名片没有 UID");
    return normal;
}

void NormalCard::sort()
{
    std::stable_sort(m_properties.begin(), m_properties.end(),
                     [](const CardProperty& a, const CardProperty& b) {
                         // If just one of the two is VERSION, it goes first: vCard 4.0 wants it
                         // right after BEGIN, and by name it would come after N and TEL.
                         const bool aVersion = a.name == u"VERSION";
                         const bool bVersion = b.name == u"VERSION";
                         if (aVersion != bVersion)
                             return aVersion;
                         return std::tie(a.head, a.value) < std::tie(b.head, b.value);
                     });
}

// By name: a phone may write the UID with parameters (UID;VALUE=text:…).
QString NormalCard::uid() const
{
    // The first in sorted order wins: a bare UID comes before UID;VALUE=text, being its prefix.
    for (const CardProperty& property : m_properties)
        if (property.name == u"UID")
            return property.value.trimmed();
    return {};
}

QStringList NormalCard::valuesOf(const QString& head) const
{
    // The values come out sorted, so callers can compare two of these lists directly.
    QStringList values;
    for (const CardProperty& property : m_properties)
        if (property.head == head)
            values << property.value;
    return values;
}

NormalCard NormalCard::replaced(const QStringList& names,
                                const QList<CardProperty>& properties) const
{
    NormalCard result = *this;
    // Properties whose name is not in names are ignored below, so a field that stays cannot be
    // doubled. The copy also keeps this card's problem.
    result.m_properties.removeIf(
        [&](const CardProperty& property) { return names.contains(property.name); });
    for (const CardProperty& property : properties)
        if (names.contains(property.name))
            result.m_properties << property;
    result.sort();
    return result;
}

NormalCard NormalCard::withUid(const QString& uid) const
{
    // However many UIDs the card had, with or without parameters, one bare UID takes their place.
    return replaced({QStringLiteral("UID")}, {{QStringLiteral("UID"), QStringLiteral("UID"), uid}});
}

QByteArray NormalCard::text() const
{
    // parse() keeps BEGIN and END out of the properties, so they are written here. A property
    // takes one line, without folding.
    QString text = QStringLiteral("BEGIN:VCARD\r\n");
    for (const CardProperty& property : m_properties)
        text += property.head + u':' + property.value + QStringLiteral("\r\n");
    text += QStringLiteral("END:VCARD\r\n");
    return text.toUtf8();
}

} // namespace carddav
