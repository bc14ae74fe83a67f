#include "VCardReader.h"

#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "TextDecoding.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace transfer {

namespace {

struct Property
{
    QByteArray name; // upper case, group dropped
    QMap<QByteArray, QList<QByteArray>> params; // names upper case
    QByteArray value;

    bool has(const QByteArray& param, const QByteArray& value) const
    {
        for (const QByteArray& v : params.value(param))
            if (v.compare(value, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    QByteArray first(const QByteArray& param) const
    {
        const QList<QByteArray> values = params.value(param);
        return values.isEmpty() ? QByteArray() : values.first();
    }
};

// Parameter values of 4.0 and of our own files carry ^n, ^^ and ^' for a line break, a caret
// and a double quote.
QByteArray caretDecoded(const QByteArray& value)
{
    if (!value.contains('^'))
        return value;
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == '^' || next == '\'') {
                out += next == '^' ? '^' : '"';
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Splits at a separator outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char separator)
{
    QList<QByteArray> parts;
    QByteArray part;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

QByteArray unquoted(const QByteArray& value)
{
    QByteArray v = value.trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
    return caretDecoded(v);
}

// The bare parameters of 2.1 ("TEL;CELL;QUOTED-PRINTABLE") are types and encodings.
void addBareParameter(Property& property, const QByteArray& word)
{
    const QByteArray upper = word.trimmed().toUpper();
    if (upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT")
        property.params["ENCODING"] << upper;
    else if (!upper.isEmpty())
        property.params["TYPE"] << upper;
}

// "item1.TEL;TYPE=\"work,voice\";PREF:value": false when there is no colon.
bool parseProperty(const QByteArray& line, Property& property)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return false;
    const QList<QByteArray> parts = splitOutsideQuotes(line.left(colon), ';');
    QByteArray name = parts.first().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    property.name = dot >= 0 ? name.mid(dot + 1) : name;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf('=');
        if (equals < 0) {
            addBareParameter(property, parts[i]);
            continue;
        }
        const QByteArray paramName = parts[i].left(equals).trimmed().toUpper();
        const QByteArray paramValue = parts[i].mid(equals + 1);
        if (paramName == "TYPE") {
            for (const QByteArray& type : splitOutsideQuotes(paramValue, ','))
                for (const QByteArray& single : splitOutsideQuotes(unquoted(type), ','))
                    if (!single.trimmed().isEmpty())
                        property.params[paramName] << single.trimmed().toUpper();
        } else {
            property.params[paramName] << unquoted(paramValue);
        }
    }
    property.value = line.mid(colon + 1);
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray quotedPrintableDecoded(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '=') {
            out += value[i];
            continue;
        }
        if (i + 2 < value.size()) {
            const int high = hexDigit(value[i + 1]);
            const int low = hexDigit(value[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

bool isQuotedPrintable(const QByteArray& nameAndParams)
{
    return nameAndParams.toUpper().contains("QUOTED-PRINTABLE");
}

// Undoes the text escapes. 2.1 knows only the escaped separators; 3.0 and 4.0 also \n.
QString unescaped(const QString& text, bool knowsLineBreaks)
{
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == u'\\' || next == u',' || next == u';') {
            out += next;
            ++i;
        } else if (knowsLineBreaks && (next == u'n' || next == u'N')) {
            out += u'\n';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a structured value (N, ADR, ORG) at separators that are not escaped.
QStringList components(const QString& text, QChar separator)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            part += c;
            part += text.at(++i);
        } else if (c == separator) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

bool hasCjk(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 || c.isSurrogate())
            return true;
    return false;
}

QStringList nonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept;
}

// Post office box, extended, street, locality, region, code, country. A Chinese address runs
// from the country down to the street, the postal code after it.
QString addressText(const QStringList& parts)
{
    if (!hasCjk(parts.join(QString())))
        return nonEmpty(parts).join(QStringLiteral(", "));
    const QString code = parts.value(5).trimmed();
    const QString place = nonEmpty({parts.value(6), parts.value(4), parts.value(3), parts.value(2),
                                    parts.value(1), parts.value(0)})
                              .join(QString());
    return code.isEmpty() ? place : place + u' ' + code;
}

QString telKind(const Property& property)
{
    if (property.has("TYPE", "FAX"))
        return QStringLiteral("fax");
    if (property.has("TYPE", "CELL") || property.has("TYPE", "MOBILE") ||
        property.has("TYPE", "IPHONE"))
        return QStringLiteral("mobile");
    if (property.has("TYPE", "HOME"))
        return QStringLiteral("home");
    if (property.has("TYPE", "WORK"))
        return QStringLiteral("work");
    return QStringLiteral("phone");
}

// Birthdays in the basic form (19800517, 19800517T080509) or with a zone become the form the
// store reads; anything else is kept as written.
QString birthdayText(const QString& text)
{
    QString value = text.trimmed();
    if (value.endsWith(u'Z', Qt::CaseInsensitive))
        value.chop(1);
    const qsizetype t = value.indexOf(u'T', 0, Qt::CaseInsensitive);
    QString date = t < 0 ? value : value.left(t);
    QString time = t < 0 ? QString() : value.mid(t + 1);
    const qsizetype zone = time.indexOf(QRegularExpression(QStringLiteral("[+-]")));
    if (zone >= 0)
        time.truncate(zone);
    const auto allDigits = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
    };
    if (date.size() == 8 && allDigits(date))
        date = date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2);
    if (time.size() == 6 && allDigits(time))
        time = time.left(2) + u':' + time.mid(2, 2) + u':' + time.mid(4, 2);
    else if (time.size() == 4 && allDigits(time))
        time = time.left(2) + u':' + time.mid(2, 2);
    return time.isEmpty() ? date : date + u' ' + time;
}

// Our own parameters: on X-QINGHE-FIELD they are NAME, KIND, SIZE and INFO; on a standard
// property the same with "X-QINGHE-" in front.
std::optional<FieldSpec> declaredSpec(const Property& property, const QByteArray& prefix)
{
    const QByteArray kind = property.first(prefix + "KIND").toLower();
    if (kind.isEmpty())
        return std::nullopt;
    FieldSpec spec;
    spec.typeCode = kind == "text"       ? FieldType::WideString
                    : kind == "integer"  ? FieldType::Integer
                    : kind == "memo"     ? FieldType::Memo
                    : kind == "yesno"    ? FieldType::Boolean
                    : kind == "datetime" ? FieldType::DateTime
                                         : 0;
    if (spec.typeCode == 0)
        return std::nullopt;
    spec.size = property.first(prefix + "SIZE").toInt();
    spec.msgTypeName = QString::fromUtf8(property.first(prefix + "INFO"));
    return spec;
}

} // namespace

VCardReader::VCardReader(QIODevice& device) : m_device(device) {}

bool VCardReader::readPhysical(Line& line)
{
    if (m_device.atEnd())
        return false;
    line.text = m_device.readLine();
    line.number = ++m_lineNumber;
    if (line.number == 1)
        dropByteOrderMark(line.text);
    while (line.text.endsWith('\n') || line.text.endsWith('\r'))
        line.text.chop(1);
    return true;
}

// One property with its continuation lines: folded lines (starting with a blank),
// quoted-printable soft line breaks (a line ending in "="), and the base64 lines of 2.1 photos
// that run up to an empty line.
bool VCardReader::readLogical(Line& line)
{
    if (m_havePending) {
        line = m_pending;
        m_havePending = false;
    } else if (!readPhysical(line)) {
        return false;
    }
    const qsizetype colon = line.text.indexOf(':');
    const QByteArray head = colon < 0 ? QByteArray() : line.text.left(colon).toUpper();
    const bool quotedPrintable = isQuotedPrintable(head);
    const bool base64 = head.contains("BASE64");
    Line next;
    while (readPhysical(next)) {
        const bool folded = !next.text.isEmpty() && (next.text[0] == ' ' || next.text[0] == '\t');
        if (quotedPrintable && line.text.endsWith('=')) {
            line.text.chop(1);
            line.text += folded ? next.text.mid(1) : next.text;
        } else if (folded) {
            line.text += next.text.mid(1);
        } else if (base64 && !next.text.isEmpty() && !next.text.contains(':')) {
            line.text += next.text;
        } else {
            m_pending = next;
            m_havePending = true;
            break;
        }
    }
    return true;
}

bool VCardReader::next(SourceRecord& record)
{
    record = SourceRecord();
    Line line;
    while (readLogical(line)) {
        if (line.text.trimmed().compare("BEGIN:VCARD", Qt::CaseInsensitive) != 0)
            continue;
        record.number = ++m_cards;
        record.line = line.number;
        readCard(record);
        return true;
    }
    return false;
}

void VCardReader::readCard(SourceRecord& record)
{
    bool knowsLineBreaks = true;
    QHash<QString, int> seen;
    QString fullName;
    QString nameFromN;
    bool ownFullName = false; // our own files write N from the name field: no second name
    const auto add = [&](const QString& kindKey, const QString& label, const QString& text,
                         const std::optional<FieldSpec>& declared = std::nullopt) {
        if (text.isEmpty())
            return;
        const int n = ++seen[kindKey];
        record.values.append({numberedKey(kindKey, n),
                              n > 1 ? label + QString::number(n) : label, text, declared});
    };
    const auto label = [](const QString& fieldName, const QString& property) {
        return QStringLiteral("%1 (%2)").arg(fieldName, property);
    };
    bool ended = false;
    Line line;
    while (!ended && readLogical(line)) {
        const QByteArray trimmed = line.text.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.compare("END:VCARD", Qt::CaseInsensitive) == 0) {
            ended = true;
            break;
        }
        if (trimmed.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0) {
            m_pending = line; // the next card starts here
            m_havePending = true;
            break;
        }
        Property property;
        if (!parseProperty(line.text, property)) {
            record.problem = QStringLiteral("第 %1 行无法识别").arg(line.number);
            continue;
        }
        const QByteArray& name = property.name;
        if (name == "VERSION") {
            knowsLineBreaks = !property.value.trimmed().startsWith("2.");
            continue;
        }
        if (name == "PHOTO") {
            ++record.photos;
            continue;
        }
        QByteArray bytes = property.value;
        if (property.has("ENCODING", "QUOTED-PRINTABLE"))
            bytes = quotedPrintableDecoded(bytes);
        // Line breaks inside values are kept as the page keeps them: one LF each.
        QString raw = decodeCharset(bytes, property.first("CHARSET"));
        raw.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList parts = components(raw, u';');
        for (QString& part : parts)
            part = unescaped(part, knowsLineBreaks);
        const QString text = unescaped(raw, knowsLineBreaks);

        const bool ownProperty = name == "X-QINGHE-FIELD";
        const QString ownName =
            QString::fromUtf8(property.first(ownProperty ? "NAME" : "X-QINGHE-NAME"));
        if (!ownName.isEmpty()) {
            // Our own files put a structured property's whole value into one component.
            const bool structured = name == "ADR" || name == "N" || name == "ORG";
            ownFullName = ownFullName || name == "FN";
            add(kFieldKeyPrefix + ownName, ownName,
                structured ? parts.join(QString()) : name == "BDAY" ? birthdayText(text) : text,
                declaredSpec(property, ownProperty ? "" : "X-QINGHE-"));
        } else if (name == "FN") {
            fullName = text;
        } else if (name == "N") {
            // Family, given, additional, prefix, suffix: Chinese names read family first.
            const QString family = parts.value(0).trimmed();
            const QString given = parts.value(1).trimmed();
            nameFromN = hasCjk(family + given) ? family + given
                                               : QStringList{given, family}.join(u' ').trimmed();
        } else if (name == "TEL") {
            const PropertyKind* kind = kindByKey(telKind(property));
            QString number = text.trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number.remove(0, 4); // 4.0 writes numbers as URIs
            add(kind->key, label(kind->fieldName, QStringLiteral("TEL")), number);
        } else if (name == "ADR") {
            add(QStringLiteral("address"), label(QStringLiteral("地址"), QStringLiteral("ADR")),
                addressText(parts));
        } else if (name == "ORG") {
            add(QStringLiteral("org"), label(QStringLiteral("单位"), QStringLiteral("ORG")),
                nonEmpty(parts).join(u' '));
        } else if (name == "BDAY") {
            add(QStringLiteral("birthday"), label(QStringLiteral("生日"), QStringLiteral("BDAY")),
                birthdayText(text));
        } else if (name == "CATEGORIES") {
            add(kCategoryKey, label(kCategoryTarget, QStringLiteral("CATEGORIES")),
                unescaped(components(raw, u',').value(0), knowsLineBreaks).trimmed());
        } else {
            for (const PropertyKind& kind : propertyKinds()) {
                if (kind.property.toLatin1() == name && kind.key != QLatin1String("name")) {
                    add(kind.key, label(kind.fieldName, kind.property), text);
                    break;
                }
            }
        }
    }
    if (fullName.isEmpty() && !ownFullName)
        fullName = nameFromN;
    if (!fullName.isEmpty())
        record.values.prepend({QStringLiteral("name"), label(QStringLiteral("姓名"),
                               QStringLiteral("FN")), fullName, std::nullopt});
    if (!ended && record.problem.isEmpty())
        record.problem = QStringLiteral("名片没有以 END:VCARD 结束");
}

} // namespace transfer
