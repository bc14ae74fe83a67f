/*
 * Turns the bytes of a vCard file into records, one card for each call of next(). Data climbs
 * through layers: physical lines are read from the device, joined into logical lines, split into
 * name, parameters and value, decoded to text, and stored under a mapping key. The line layer
 * reads one line too far to learn where a property ends, and keeps that line for the following
 * call; in the same way a card cut short by another BEGIN:VCARD leaves its start line for the next
 * record. Parsed properties hold views into the current line's buffer, so they must be used up
 * before the next line is read.
 */
#include "VCardReader.h"

#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "TextDecoding.h"

#include <QByteArrayView>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace transfer {

namespace {

// One parameter value; a TYPE list gives one entry per type.
struct Parameter
{
    // A view into the line being parsed or into a string literal. The value is a copy, because
    // removing quotes and carets can change its bytes.
    QByteArrayView name;
    QByteArray value;
};

// Valid only as long as the line it was parsed from is neither changed nor reused.
struct Property
{
    QByteArray name; // upper case, group dropped
    QVarLengthArray<Parameter, 8> params;
    QByteArrayView value;

    // Looks at every parameter of that name, since a TYPE list is stored as several entries.
    bool has(QByteArrayView param, QByteArrayView wanted) const
    {
        for (const Parameter& p : params)
            if (p.name.compare(param, Qt::CaseInsensitive) == 0 &&
                QByteArrayView(p.value).compare(wanted, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // Empty both for a missing parameter and for one without a value; the callers treat the two
    // alike.
    QByteArray first(QByteArrayView param) const
    {
        for (const Parameter& p : params)
            if (p.name.compare(param, Qt::CaseInsensitive) == 0)
                return p.value;
        return {};
    }
};

// Parameter values of 4.0 and of our own files carry ^n, ^^ and ^' for a line break, a caret
// and a double quote.
QByteArray caretDecoded(QByteArrayView value)
{
    if (!value.contains('^'))
        return value.toByteArray();
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A caret at the very end, or before a character that is not an escape, stays as it is.
        if (value[i] == '^' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == '^' || next == '\'') {
                // Both characters are consumed together, so "^^n" gives "^n" and not a caret with
                // a line break.
                out += next == '^' ? '^' : '"';
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Where the next of one or two separators outside double quotes is, or the end.
qsizetype nextOutsideQuotes(QByteArrayView text, qsizetype from, char separator,
                            char orSeparator = '\0')
{
    // A quote that is never closed hides every later separator, and the result is then the end of
    // the text.
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == separator || (orSeparator && c == orSeparator)))
            return i;
    }
    return text.size();
}

QByteArray unquoted(QByteArrayView value)
{
    // The enclosing quotes go before the carets are decoded; otherwise a quote that came from ^'
    // at either end could be taken for an enclosing one.
    QByteArrayView v = value.trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.sliced(1, v.size() - 2);
    return caretDecoded(v);
}

// The bare parameters of 2.1 ("TEL;CELL;QUOTED-PRINTABLE") are types and encodings.
void addBareParameter(Property& property, QByteArrayView word)
{
    const QByteArray upper = word.trimmed().toByteArray().toUpper();
    if (upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT")
        property.params.append({"ENCODING", upper});
    else if (!upper.isEmpty())
        property.params.append({"TYPE", upper});
}

// "item1.TEL;TYPE=\"work,voice\";PREF:value": false when there is no colon. The property
// points into the line.
bool parseProperty(const QByteArray& line, Property& property)
{
    const QByteArrayView text(line);
    // The first colon outside quotes ends the parameters. Later colons, as in a web address,
    // belong to the value.
    const qsizetype colon = nextOutsideQuotes(text, 0, ':');
    if (colon == text.size())
        return false;
    // Stops at the colon too, so without parameters it equals colon and the loop below does not
    // run.
    qsizetype at = nextOutsideQuotes(text, 0, ';', ':');
    QByteArrayView name = text.first(at).trimmed();
    // The group ends at the last dot: "item1.TEL" gives "TEL".
    const qsizetype dot = name.lastIndexOf('.');
    property.name = (dot >= 0 ? name.sliced(dot + 1) : name).toByteArray().toUpper();
    // Here at is the separator in front of the next parameter. For "TEL;TYPE=CELL:1" it is 3 and
    // colon is 13; the part is the 9 characters from 4 on, at becomes 13 and the loop ends.
    while (at < colon) {
        const qsizetype end = nextOutsideQuotes(text, at + 1, ';', ':');
        const QByteArrayView part = text.sliced(at + 1, end - at - 1);
        at = end;
        const qsizetype equals = part.indexOf('=');
        if (equals < 0) {
            addBareParameter(property, part);
            continue;
        }
        const QByteArrayView paramName = part.first(equals).trimmed();
        const QByteArrayView paramValue = part.sliced(equals + 1);
        if (paramName.compare("TYPE", Qt::CaseInsensitive) != 0) {
            property.params.append({paramName, unquoted(paramValue)});
            continue;
        }
        // TYPE=cell,voice and TYPE="work,voice" alike.
        const QByteArray types = unquoted(paramValue);
        // The end of the list counts as a last comma. "cell,voice" has 10 bytes: from goes 0, 5,
        // 11 and stops. Empty entries, as after a trailing comma, are dropped.
        for (qsizetype from = 0; from <= types.size();) {
            const qsizetype comma = nextOutsideQuotes(types, from, ',');
            const QByteArrayView type = QByteArrayView(types).sliced(from, comma - from).trimmed();
            if (!type.isEmpty())
                property.params.append({"TYPE", type.toByteArray()});
            from = comma + 1;
        }
    }
    // Not trimmed here; the branches that want blanks removed do it after decoding.
    property.value = text.sliced(colon + 1);
    return true;
}

// Returns -1 for a character that is no hex digit, which lets the caller keep a malformed
// sequence.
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
        // Two more characters are needed after the "=". "=E5" becomes 14 * 16 + 5 = 229; "=4" at
        // the end or "=ZZ" is kept literally. Soft line breaks are already gone, joined by
        // readLogical().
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

// word is upper case.
bool containsNoCase(QByteArrayView text, QByteArrayView word)
{
    // Clearing bit 0x20 makes a lower-case letter upper case ('q' 0x71 becomes 'Q' 0x51), a cheap
    // test before the full comparison. The word must therefore start with a letter and not be
    // empty.
    for (qsizetype i = 0; i + word.size() <= text.size(); ++i)
        if ((text[i] & ~0x20) == word[0] &&
            text.sliced(i, word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isLine(QByteArrayView line, QByteArrayView wanted)
{
    return line.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
}

bool isCardBoundary(QByteArrayView line)
{
    return isLine(line, "END:VCARD") || isLine(line, "BEGIN:VCARD");
}

// "手机 (TEL)": how a kind's values are named in the mapping.
const QString& kindLabel(const PropertyKind& kind)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QHash<QString, QString> labels = [] {
        QHash<QString, QString> all;
        for (const PropertyKind& k : propertyKinds())
            all.insert(k.key, QStringLiteral("%1 (%2)").arg(k.fieldName, k.property));
        all.insert(kCategoryKey, QStringLiteral("%1 (CATEGORIES)").arg(kCategoryTarget));
        return all;
    }();
    // The kind must come from the table, as the lookup is dereferenced directly.
    return *labels.find(kind.key);
}

// The key must be one the table knows: kindByKey() answers null for others.
const PropertyKind& kind(const char* key)
{
    return *kindByKey(QString::fromLatin1(key));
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
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // The pair is consumed in one step, so an escaped backslash followed by n yields a
        // backslash and n, not a line break.
        const QChar next = text.at(i + 1);
        if (next == u'\\' || next == u',' || next == u';') {
            out += next;
            ++i;
        } else if (knowsLineBreaks && (next == u'n' || next == u'N')) {
            out += u'\n';
            ++i;
        } else {
            // Not an escape: the backslash stays and the next round copies the character after it.
            // In a 2.1 card this keeps a path such as C:\new whole.
            out += c;
        }
    }
    return out;
}

bool hasCjk(const QString& text)
{
    // A rough test by code unit: everything from U+2E80 up counts, which includes kana, Hangul and
    // full-width forms besides Chinese characters.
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
    // Without such characters the parts keep the order of the file.
    if (!hasCjk(parts.join(QString())))
        return nonEmpty(parts).join(QStringLiteral(", "));
    // value() gives an empty string for a component the card left out, so short addresses work.
    // ";;中山路1号;广州;广东;510000;中国" becomes "中国广东广州中山路1号 510000".
    const QString code = parts.value(5).trimmed();
    const QString place = nonEmpty({parts.value(6), parts.value(4), parts.value(3), parts.value(2),
                                    parts.value(1), parts.value(0)})
                              .join(QString());
    return code.isEmpty() ? place : place + u' ' + code;
}

const char* telKind(const Property& property)
{
    // The order decides when a number has several types: WORK with FAX is a fax, WORK with CELL a
    // mobile. The results are keys for kind().
    if (property.has("TYPE", "FAX"))
        return "fax";
    if (property.has("TYPE", "CELL") || property.has("TYPE", "MOBILE") ||
        property.has("TYPE", "IPHONE"))
        return "mobile";
    if (property.has("TYPE", "HOME"))
        return "home";
    if (property.has("TYPE", "WORK"))
        return "work";
    return "phone";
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
    // The zone is sought in the time alone, because a date such as 1980-05-17 has hyphens of its
    // own.
    const auto zone =
        std::find_if(time.begin(), time.end(), [](QChar c) { return c == u'+' || c == u'-'; });
    // Without a zone the iterator is the end and nothing is cut. The offset is dropped, not
    // applied: 19800517T080509+0800 becomes "1980-05-17 08:05:09".
    time.truncate(zone - time.begin());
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
std::optional<FieldSpec> declaredSpec(const Property& property, bool ownProperty)
{
    const QByteArray kind = property.first(ownProperty ? "KIND" : "X-QINGHE-KIND").toLower();
    // No kind means that the file does not describe the field, and the value goes on without a
    // specification.
    if (kind.isEmpty())
        return std::nullopt;
    FieldSpec spec;
    spec.typeCode = kind == "text"       ? FieldType::WideString
                    : kind == "integer"  ? FieldType::Integer
                    : kind == "memo"     ? FieldType::Memo
                    : kind == "yesno"    ? FieldType::Boolean
                    : kind == "datetime" ? FieldType::DateTime
                                         : 0;
    // 0 marks a kind name that is not in the list above; it is treated like a missing one.
    if (spec.typeCode == 0)
        return std::nullopt;
    // toInt() gives 0 when the size is missing or not a number.
    spec.size = property.first(ownProperty ? "SIZE" : "X-QINGHE-SIZE").toInt();
    spec.msgTypeName = QString::fromUtf8(property.first(ownProperty ? "INFO" : "X-QINGHE-INFO"));
    return spec;
}

} // namespace

QStringList components(const QString& text, QChar separator)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An escaped character is copied with its backslash, so it cannot split the value:
        // "a\;b;c" gives "a\;b" and "c". Callers unescape each part afterwards; doing it earlier
        // would make that semicolon a separator.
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
    // The last part is added even when empty, so the list has at least one entry.
    parts << part;
    return parts;
}

// The device is held by reference and must outlive the reader. Line numbers count from the
// position it has at the first read.
VCardReader::VCardReader(QIODevice& device) : m_device(device) {}

bool VCardReader::readPhysical(Line& line)
{
    if (m_device.atEnd())
        return false;
    // Into the line's own buffer, which keeps its room from line to line.
    line.text.resize(0);
    // readLine() returns at most 4095 bytes here, one being kept for the terminating zero, so a
    // longer line takes several rounds. A last line without a line break ends the loop when
    // nothing more comes.
    char chunk[4096];
    while (!line.text.endsWith('\n')) {
        const qint64 read = m_device.readLine(chunk, sizeof chunk);
        if (read <= 0)
            break;
        line.text.append(chunk, read);
    }
    line.number = ++m_lineNumber;
    // Files joined with cat keep each one's byte order mark.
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
    // The line read ahead last time comes first. Swapping rather than copying lets both lines keep
    // their buffers.
    if (m_havePending) {
        std::swap(line, m_pending);
        m_havePending = false;
    } else if (!readPhysical(line)) {
        return false;
    }
    // Only the part before the colon is searched, so a value that mentions an encoding does not
    // count. The flags are taken before the loop because appending may move the buffer that head
    // points into.
    const qsizetype colon = line.text.indexOf(':');
    const QByteArrayView head = QByteArrayView(line.text).first(colon < 0 ? 0 : colon);
    const bool quotedPrintable = containsNoCase(head, "QUOTED-PRINTABLE");
    const bool base64 = containsNoCase(head, "BASE64");
    Line& next = m_next;
    while (readPhysical(next)) {
        // Folding adds a single blank, so one is removed and any further blanks belong to the
        // value.
        const bool folded = !next.text.isEmpty() && (next.text[0] == ' ' || next.text[0] == '\t');
        const QByteArrayView continuation = QByteArrayView(next.text).sliced(folded ? 1 : 0);
        // A soft line break never takes the end or the start of a card into the value.
        if (quotedPrintable && line.text.endsWith('=') && !isCardBoundary(next.text)) {
            // The "=" only marked the break and is not part of the value. This test comes before
            // the folded one, which would leave it in.
            line.text.chop(1);
            line.text.append(continuation);
        } else if (folded) {
            line.text.append(continuation);
        } else if (base64 && !next.text.isEmpty() && !next.text.contains(':')) {
            // Base64 has no colon in its alphabet, so a line with a colon must be the next
            // property.
            line.text += next.text;
        } else {
            // The line belongs to the next property and waits for the following call. An empty
            // line ends up here too and is skipped by the callers.
            std::swap(m_pending, next);
            m_havePending = true;
            break;
        }
    }
    return true;
}

bool VCardReader::next(SourceRecord& record)
{
    record = SourceRecord();
    // Not 0 when the previous card ran into this one's BEGIN line, which is then already consumed
    // and must not be searched for again.
    int begin = std::exchange(m_nextCardLine, 0);
    Line& line = m_line;
    while (begin == 0 && readLogical(line)) {
        if (isLine(line.text, "BEGIN:VCARD"))
            begin = line.number;
        else if (!QByteArrayView(line.text).trimmed().isEmpty())
            ++m_linesOutside;
    }
    if (begin == 0)
        return false;
    record.number = ++m_cards;
    record.line = begin;
    // A card with a problem is still a record, so the answer stays true and the caller can go on.
    readCard(record);
    return true;
}

VCardReader::OwnField VCardReader::ownField(const QByteArray& name)
{
    // Looked up by the undecoded bytes, so a name is decoded once however many cards use it.
    auto found = m_ownFields.constFind(name);
    if (found == m_ownFields.constEnd()) {
        const QString fieldName = QString::fromUtf8(name);
        found = m_ownFields.insert(name, {kFieldKeyPrefix + fieldName, fieldName});
    }
    return *found;
}

void VCardReader::readCard(SourceRecord& record)
{
    // Holds until a VERSION line says otherwise, so it affects only the properties after that
    // line.
    bool knowsLineBreaks = true;
    QHash<QString, int> seen;
    QSet<QString> used; // a numbered key may also be a name of its own: 电话 twice and 电话2
    const auto count = [&seen](const QString& key) { return ++seen[key]; };
    QString fullName;
    QString nameFromN;
    bool ownFullName = false; // our own files write N from the name field: no second name
    const auto add = [&](const QString& key, const QString& label, const QString& text,
                         const std::optional<FieldSpec>& declared = std::nullopt) {
        // An empty value takes no number: an empty TEL between two mobiles leaves "mobile" and
        // "mobile2" without a gap.
        if (text.isEmpty())
            return;
        int n = count(key);
        // Counts on past keys already taken. After 电话 twice, a field named 电话2 finds "field:电话2"
        // in use and gets "field:电话22".
        while (used.contains(numberedKey(key, n)))
            n = count(key);
        used.insert(numberedKey(key, n));
        record.values.append(
            {numberedKey(key, n), n == 1 ? label : label + QString::number(n), text, declared});
    };
    const auto addKind = [&](const PropertyKind& kind, const QString& text) {
        add(kind.key, kindLabel(kind), text);
    };
    bool ended = false;
    Line& line = m_line;
    constexpr int kProgressLines = 4096; // a card may hold more lines than a file has cards
    for (int lines = 1; !ended && readLogical(line); ++lines) {
        // May throw TransferCancelled, leaving the record half filled.
        if (lines % kProgressLines == 0)
            reportProgress();
        if (QByteArrayView(line.text).trimmed().isEmpty())
            continue;
        if (isLine(line.text, "END:VCARD")) {
            ended = true;
            break;
        }
        if (isLine(line.text, "BEGIN:VCARD")) {
            m_nextCardLine = line.number; // the next card starts here
            break;
        }
        Property property;
        if (!parseProperty(line.text, property)) {
            // Reading goes on to the end of the card, so the next one starts at the right place.
            // With several bad lines the last is named.
            record.problem = QStringLiteral("第 %1 行无法识别").arg(line.number);
            continue;
        }
        const QByteArray& name = property.name;
        if (name == "VERSION") {
            knowsLineBreaks = !property.value.trimmed().startsWith("2.");
            continue;
        }
        // Skipped before any decoding, as photo data can be large.
        if (name == "PHOTO") {
            ++record.photos;
            continue;
        }
        // Quoted-printable is undone before the character set is applied, because one character
        // may be spread over several =XX bytes.
        const QByteArray charset = property.first("CHARSET");
        // Line breaks inside values are kept as the page keeps them: one LF each.
        QString raw = property.has("ENCODING", "QUOTED-PRINTABLE")
                          ? decodeCharset(quotedPrintableDecoded(property.value.toByteArray()),
                                          charset, &record.decoding)
                          : decodeCharset(property.value, charset, &record.decoding);
        // Pairs are replaced first; otherwise the CR and the LF would each give a line break.
        if (raw.contains(u'\r'))
            raw.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        const auto parts = [&] {
            // Split while still escaped, then unescape each part.
            QStringList all = components(raw, u';');
            for (QString& part : all)
                part = unescaped(part, knowsLineBreaks);
            return all;
        };
        const auto text = [&] { return unescaped(raw, knowsLineBreaks); };

        const bool ownProperty = name == "X-QINGHE-FIELD";
        // A name of our own takes precedence over the standard meaning: a TEL that carries one
        // goes to that field, not to a phone kind.
        const QByteArray ownName = property.first(ownProperty ? "NAME" : "X-QINGHE-NAME");
        if (!ownName.isEmpty()) {
            // Our own files put a structured property's whole value into one component.
            const bool structured = name == "ADR" || name == "N" || name == "ORG";
            ownFullName = ownFullName || name == "FN";
            const OwnField field = ownField(ownName);
            add(field.key, field.label,
                structured       ? parts().join(QString())
                : name == "BDAY" ? birthdayText(text())
                                 : text(),
                declaredSpec(property, ownProperty));
        } else if (name == "FN") {
            fullName = text();
        } else if (name == "N") {
            // Family, given, additional, prefix, suffix: Chinese names read family first.
            const QStringList all = parts();
            const QString family = all.value(0).trimmed();
            const QString given = all.value(1).trimmed();
            // "张;三" becomes "张三", "Smith;John" becomes "John Smith"; trimming removes the joining
            // blank when one part is missing.
            nameFromN = hasCjk(family + given) ? family + given
                                               : QStringList{given, family}.join(u' ').trimmed();
        } else if (name == "TEL") {
            QString number = text().trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number.remove(0, 4); // 4.0 writes numbers as URIs
            addKind(kind(telKind(property)), number);
        } else if (name == "ADR") {
            addKind(kind("address"), addressText(parts()));
        } else if (name == "ORG") {
            addKind(kind("org"), nonEmpty(parts()).join(u' '));
        } else if (name == "BDAY") {
            addKind(kind("birthday"), birthdayText(text()));
        } else if (name == "UID") {
            record.uid = text().trimmed();
        } else if (name == "CATEGORIES") {
            // Only the first category of the list is taken.
            add(kCategoryKey, QStringLiteral("%1 (CATEGORIES)").arg(kCategoryTarget),
                unescaped(components(raw, u',').value(0), knowsLineBreaks).trimmed());
        } else {
            for (const PropertyKind& other : propertyKinds()) {
                // The first kind with this property takes the value. The name is left out because
                // it is added once, after the loop. A property that no kind has is dropped.
                if (other.property.toLatin1() == name && other.key != QLatin1String("name")) {
                    addKind(other, text());
                    break;
                }
            }
        }
    }
    // Decided after the loop, since FN and N may come in either order; a non-empty FN wins.
    if (fullName.isEmpty() && !ownFullName)
        fullName = nameFromN;
    // Put in front without going through add(), so the key is plain "name" and a card has at most
    // one.
    if (!fullName.isEmpty())
        record.values.prepend(
            {QStringLiteral("name"), kindLabel(kind("name")), fullName, std::nullopt});
    // Reached through a new BEGIN or the end of the file. An earlier problem is kept, being more
    // precise.
    if (!ended && record.problem.isEmpty())
        record.problem = QStringLiteral("名片没有以 END:VCARD 结束");
}

} // namespace transfer
