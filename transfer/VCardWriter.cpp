/*
 * Turns contacts into vCard text, a card per write() call. The constructor prepares a Head for
 * each field: its property and two ready-made parameter strings. write() then walks the person's
 * values by index, so the values, m_fields and m_heads must keep the same order; field() shapes a
 * value and line() folds it into m_card, which goes to the device in one piece at the end.
 * Head::described carries over from card to card, so the cards of one file must come from the same
 * writer.
 */
#include "VCardWriter.h"

#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "SystemReason.h"
#include "TransferError.h"

#include <algorithm>

namespace transfer {

namespace {

constexpr qsizetype kLineOctets = 75;
const QString kNameField = QStringLiteral("姓名");

// The text in UTF-8 with the separators escaped; every line break becomes "\n".
QByteArray escaped(const QString& text)
{
    // Working on bytes is sound because every byte of a multi-byte UTF-8 sequence is 0x80 or above
    // and so cannot equal one of these separators.
    const QByteArray utf8 = text.toUtf8();
    const auto special = [](char c) {
        return c == '\\' || c == ',' || c == ';' || c == '\r' || c == '\n';
    };
    if (std::none_of(utf8.begin(), utf8.end(), special))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 16);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            out += "\\n";
            // The LF of a CRLF pair is skipped, so the pair gives one "\n" and not two; a lone CR
            // or LF gives one as well.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else {
            if (special(c))
                out += '\\';
            out += c;
        }
    }
    return out;
}

// A parameter value in double quotes, with ^ escapes for the characters quotes cannot hold.
QByteArray quotedParameter(const QString& value)
{
    QByteArray out = "\"";
    // CR is dropped, so CRLF becomes a single ^n; the name a"b becomes "a^'b".
    for (const char c : value.toUtf8()) {
        if (c == '^')
            out += "^^";
        else if (c == '"')
            out += "^'";
        else if (c == '\n')
            out += "^n";
        else if (c != '\r')
            out += c;
    }
    return out + '"';
}

QByteArray kindWord(int typeCode)
{
    switch (typeCode) {
    case FieldType::Integer:
        return "integer";
    case FieldType::Memo:
        return "memo";
    case FieldType::Boolean:
        return "yesno";
    case FieldType::DateTime:
        return "datetime";
    default:
        return "text";
    }
}

// The field's name, and with described its kind, size and information category too.
QByteArray fieldParameters(const store::FieldInfo& info, const QByteArray& prefix, bool described)
{
    // The prefix is empty for X-QINGHE-FIELD and "X-QINGHE-" on a standard property, where a bare
    // NAME or KIND would not be marked as an extension.
    QByteArray params = ';' + prefix + "NAME=" + quotedParameter(info.name);
    if (!described)
        return params;
    params += ';' + prefix + "KIND=" + kindWord(info.kind.typeCode);
    // Both string types share the kind word "text", and they alone carry a size.
    if (info.kind.typeCode == FieldType::WideString || info.kind.typeCode == FieldType::String)
        params += ';' + prefix + "SIZE=" + QByteArray::number(info.kind.size);
    return params + ';' + prefix + "INFO=" + quotedParameter(info.msgTypeName);
}

// The date as the store shows it ("1980/5/17", "1980/5/17 8:05:09") in ISO 8601: extended
// for 3.0, basic for 4.0; empty when the text is in no such form.
QByteArray isoDate(const QString& shown, bool basic)
{
    const QStringList dateAndTime = shown.split(u' ', Qt::SkipEmptyParts);
    const QStringList date = dateAndTime.value(0).split(u'/');
    if (date.size() != 3 || dateAndTime.size() > 2)
        return {};
    bool ok = true;
    QList<int> parts;
    for (const QString& part :
         date + (dateAndTime.size() == 2 ? dateAndTime.at(1).split(u':') : QStringList())) {
        bool partOk = false;
        parts << part.toInt(&partOk);
        ok = ok && partOk;
    }
    // Either a date alone or a date with hours, minutes and seconds: "1980/5/17 8:05" gives five
    // parts and is refused.
    if (!ok || (parts.size() != 3 && parts.size() != 6))
        return {};
    const auto two = [](int n) { return QByteArray::number(n).rightJustified(2, '0'); };
    const QByteArray separator = basic ? "" : "-";
    // "1980/5/17 8:05:09" becomes 1980-05-17T08:05:09, or 19800517T080509 when basic.
    QByteArray text = QByteArray::number(parts[0]).rightJustified(4, '0') + separator +
                      two(parts[1]) + separator + two(parts[2]);
    if (parts.size() == 6)
        text += 'T' + two(parts[3]) + (basic ? "" : ":") + two(parts[4]) + (basic ? "" : ":") +
                two(parts[5]);
    return text;
}

} // namespace

// The property and parameters before the colon: the field's description in full the first
// time the field is written, its name alone after that.
struct VCardWriter::Head
{
    QByteArray property; // empty for a field written as X-QINGHE-FIELD
    QByteArray full;
    QByteArray named;
    bool described = false;
    bool isBirthday = false;
    bool isAddress = false;

    // Changes state: the first call returns the full form and later ones the short form, so it
    // must be called just once per line written.
    const QByteArray& next()
    {
        if (described)
            return named;
        described = true;
        return full;
    }
};

VCardWriter::VCardWriter(QIODevice& device, bool version4, const QList<store::FieldInfo>& fields)
    : m_device(device), m_version4(version4), m_fields(fields)
{
    for (const store::FieldInfo& info : fields) {
        Head head;
        const PropertyKind* kind = kindForField(info.name);
        // A birthday field that is not of the date type keeps an empty property and is written as
        // X-QINGHE-FIELD, which is why field() tests the property as well as isBirthday.
        if (kind && kind->key == QLatin1String("birthday")) {
            if (info.kind.typeCode == FieldType::DateTime)
                head.property = "BDAY";
            head.isBirthday = true;
        } else if (info.name == kNameField) {
            // Only the field named exactly 姓名 becomes FN. Another field of the "name" kind matches
            // no branch and ends up as X-QINGHE-FIELD.
            head.property = "FN";
        } else if (kind && kind->key != QLatin1String("name")) {
            head.property = kind->property.toLatin1();
            if (!kind->telType.isEmpty())
                head.property += ";TYPE=" + kind->telType.toLatin1();
            else if (kind->key == QLatin1String("email"))
                head.property += ";TYPE=internet";
            head.isAddress = kind->key == QLatin1String("address");
        }
        if (head.property.isEmpty()) {
            head.full = "X-QINGHE-FIELD" + fieldParameters(info, "", true);
            head.named = "X-QINGHE-FIELD" + fieldParameters(info, "", false);
        } else {
            head.full = head.property + fieldParameters(info, "X-QINGHE-", true);
            head.named = head.property + fieldParameters(info, "X-QINGHE-", false);
        }
        m_heads.push_back(head);
    }
}

// Defined here because destroying the vector of heads needs the complete Head, which the header
// only declares.
VCardWriter::~VCardWriter() = default;

// Folds at 75 octets without splitting a UTF-8 sequence.
void VCardWriter::line(QByteArrayView text)
{
    qsizetype start = 0;
    qsizetype room = kLineOctets;
    // The space that opens a continuation line counts towards its 75 octets, leaving 74 for text:
    // 160 ASCII octets are split into 75, 74 and 11.
    while (text.size() - start > room) {
        qsizetype end = start + room;
        // text[end] would open the next line. While it is a continuation byte (10xxxxxx) the cut
        // moves back, at most two steps for a three-byte Chinese character.
        while (end > start && (uchar(text[end]) & 0xC0) == 0x80)
            --end;
        m_card.append(text.sliced(start, end - start)).append("\r\n ");
        start = end;
        room = kLineOctets - 1;
    }
    m_card.append(text.sliced(start)).append("\r\n");
}

void VCardWriter::field(qsizetype index, const QString& value)
{
    Head& head = m_heads[index];
    QByteArray text;
    if (head.isBirthday && !head.property.isEmpty()) {
        text = isoDate(value, m_version4);
        if (text.isEmpty()) { // not in the form the store shows dates: kept as written
            const store::FieldInfo& info = m_fields.at(index);
            // next() is not called here, so this line does not use up the full description that
            // the first BDAY line has to carry.
            line("X-QINGHE-FIELD" + fieldParameters(info, "", true) + ':' + escaped(value));
            return;
        }
    } else {
        text = escaped(value);
    }
    // An address value has seven components; the whole text goes into the third, the street.
    // Semicolons within the text are already escaped and cannot shift the components.
    if (head.isAddress)
        text = ";;" + text + ";;;;";
    m_line.clear();
    m_line.append(head.next()).append(':').append(text);
    line(m_line);
}

void VCardWriter::write(const TPerson& person, const QString& friendTypeName, const QString& uid)
{
    m_card.clear();
    line("BEGIN:VCARD");
    line(m_version4 ? "VERSION:4.0" : "VERSION:3.0");
    // If several FN fields have values, the last one is remembered, so that N is written once.
    qsizetype named = -1;
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_heads.at(i).property == "FN" && !person.Values.value(i).isEmpty())
            named = i;
    // FN is required; N too in 3.0.
    if (named < 0) {
        line("FN:");
        if (!m_version4)
            line("N:;;;;");
    }
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // Empty values are left out and do not use up the field's full description, which waits
        // for the first contact that has a value.
        if (person.Values.value(i).isEmpty())
            continue;
        field(i, person.Values.at(i));
        // The name is not split into parts: all of it goes into the family name, followed by four
        // empty components.
        if (i == named && !m_version4)
            line("N:" + escaped(person.Values.at(i)) + ";;;;");
    }
    if (!friendTypeName.isEmpty())
        line("CATEGORIES:" + escaped(friendTypeName));
    if (!uid.isEmpty())
        line("UID:" + escaped(uid));
    line("END:VCARD");
    // A short write counts as a failure too, not just the -1 of an error.
    if (m_device.write(m_card) != m_card.size())
        throw TransferError(
            QStringLiteral("无法写入文件：%1").arg(store::systemReason(m_device.errorString())));
}

} // namespace transfer
