#include "IniFile.h"

#include "Codepage.h"
#include "RuntimeLayout.h"
#include "SystemReason.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace {

// One line as it stands in the file. Users edit the file in GBK and in UTF-8 editors alike,
// so each line is decoded on its own, and a line no write touches keeps its bytes.
struct Line
{
    enum class Kind { Other, Section, Entry };

    QByteArray bytes; // without the line end
    QByteArray end;   // "\r\n", "\n", or nothing on a last line without one
    bool utf8 = false;
    Kind kind = Kind::Other;
    QString name;              // of a section or an entry's key
    QString value;             // of an entry, as read
    qsizetype valueOffset = 0; // where an entry's value begins in `bytes`
};

struct Lines
{
    std::vector<Line> lines;
    QByteArray lineEnd = "\n"; // for the lines a write adds
};

// A line that is valid UTF-8 and not plain ASCII was typed in UTF-8; any other is code page 936.
bool readsAsUtf8(const QByteArray& bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<uchar>(c) < 0x80; }))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8.decode(bytes);
    return !utf8.hasError();
}

QString decode(const QByteArray& bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : fromCodepage(bytes);
}

// A value in one pair of matching double or single quotes is read without them.
QString unquoted(const QString& value)
{
    const bool enclosed = value.size() >= 2 && value.front() == value.back() &&
                          (value.front() == u'"' || value.front() == u'\'');
    return enclosed ? value.mid(1, value.size() - 2) : value;
}

// Outer blanks and enclosing quotes would be lost on reading: one more pair keeps them.
QString quotedForWriting(const QString& value)
{
    const bool wouldChange = value != value.trimmed() || unquoted(value) != value;
    return wouldChange ? u'"' + value + u'"' : value;
}

Line parse(QByteArray bytes, QByteArray end, bool firstInFile)
{
    Line line{std::move(bytes), std::move(end)};
    line.utf8 = readsAsUtf8(line.bytes);
    // Some editors put a byte order mark before the first line.
    const qsizetype start = firstInFile && line.bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QString text = decode(line.bytes.mid(start), line.utf8).trimmed();
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Kind::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    // '=' is never part of a code page 936 or UTF-8 character, so the byte splits the line.
    const qsizetype equals = line.bytes.indexOf('=', start);
    if (text.startsWith(u';') || equals < 0)
        return line;
    const QString key = decode(line.bytes.mid(start, equals - start), line.utf8).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Line::Kind::Entry;
    line.name = key;
    line.value = unquoted(decode(line.bytes.mid(equals + 1), line.utf8).trimmed());
    line.valueOffset = equals + 1;
    while (line.valueOffset < line.bytes.size() &&
           (line.bytes[line.valueOffset] == ' ' || line.bytes[line.valueOffset] == '\t'))
        ++line.valueOffset;
    return line;
}

Lines readLines(const QString& path)
{
    Lines result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray all = file.readAll();
    if (all.contains("\r\n"))
        result.lineEnd = "\r\n";
    for (qsizetype start = 0; start < all.size();) {
        const qsizetype newline = all.indexOf('\n', start);
        const qsizetype stop = newline < 0 ? all.size() : newline;
        QByteArray bytes = all.mid(start, stop - start);
        QByteArray end = newline < 0 ? QByteArray() : QByteArray("\n");
        if (newline >= 0 && bytes.endsWith('\r')) {
            bytes.chop(1);
            end = "\r\n";
        }
        result.lines.push_back(parse(std::move(bytes), std::move(end), start == 0));
        start = stop + 1;
    }
    return result;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key sits: the first entry of that key in any section of that name; failing that,
// the first section of that name and the line after which a new entry belongs there.
struct Location
{
    qsizetype entryLine = -1;
    qsizetype sectionLine = -1;
    qsizetype insertAfter = -1;
};

Location locate(const std::vector<Line>& lines, const QString& section, const QString& key)
{
    Location where;
    bool inSection = false;
    bool inFirstSection = false;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Line& line = lines[i];
        if (line.kind == Line::Kind::Section) {
            inSection = sameName(line.name, section);
            inFirstSection = inSection && where.sectionLine < 0;
            if (inFirstSection)
                where.sectionLine = where.insertAfter = i;
        } else if (inSection && line.kind == Line::Kind::Entry) {
            if (sameName(line.name, key)) {
                where.entryLine = i;
                return where;
            }
            if (inFirstSection)
                where.insertAfter = i;
        }
    }
    return where;
}

// Bytes of a line the writer makes, in the given encoding; when code page 936 bytes would
// be taken for UTF-8 on reading, the line goes out in UTF-8, which reads back the same.
QByteArray encodeLine(const QByteArray& kept, const QString& added, bool utf8)
{
    const QByteArray bytes = kept + (utf8 ? added.toUtf8() : toCodepage(added));
    if (!utf8 && readsAsUtf8(bytes))
        return (fromCodepage(kept) + added).toUtf8();
    return bytes;
}

Line newLine(const QString& text, const QByteArray& end)
{
    return parse(encodeLine({}, text, false), end, false);
}

// A line end for the line before an added one, if it is the last line and has none.
void endLine(Line& line, const QByteArray& lineEnd)
{
    if (line.end.isEmpty())
        line.end = lineEnd;
}

bool holdsLineBreakOrNul(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0));
}

// Why a section or key name could not be read back, or empty.
QString nameFault(const QString& name, const QString& what)
{
    if (name.isEmpty())
        return what + QStringLiteral("为空");
    if (name != name.trimmed())
        return what + QStringLiteral("首尾有空白");
    if (holdsLineBreakOrNul(name))
        return what + QStringLiteral("含有换行或空字符");
    return {};
}

// Why a section, key or value cannot be written so that it reads back as written, or empty.
QString unwritable(const QString& section, const QString& key, const QString& value)
{
    if (const QString fault = nameFault(section, QStringLiteral("节名")); !fault.isEmpty())
        return fault;
    if (section.contains(u']'))
        return QStringLiteral("节名含有“]”");
    if (const QString fault = nameFault(key, QStringLiteral("键名")); !fault.isEmpty())
        return fault;
    if (key.contains(u'='))
        return QStringLiteral("键名含有“=”");
    if (key.startsWith(u';') || key.startsWith(u'['))
        return QStringLiteral("键名以“;”或“[”开头");
    if (holdsLineBreakOrNul(value))
        return QStringLiteral("值含有换行或空字符");
    return {};
}

} // namespace

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    const Lines file = readLines(m_path);
    const Location where = locate(file.lines, section, key);
    return where.entryLine < 0 ? defaultValue : file.lines[where.entryLine].value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const uint value = text.mid(2).toUInt(&ok, 16);
        return ok ? static_cast<int>(value) : defaultValue;
    }
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniFile::canWrite(const QString& section, const QString& key, const QString& value)
{
    return unwritable(section, key, value).isEmpty();
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (const QString why = unwritable(section, key, value); !why.isEmpty())
        throw IniWriteError(
            QStringLiteral("无法写入设置文件 %1 的 [%2] %3：%4").arg(m_path, section, key, why));

    Lines file = readLines(m_path);
    std::vector<Line>& lines = file.lines;
    const Location where = locate(lines, section, key);
    const QString written = quotedForWriting(value);
    if (where.entryLine >= 0) {
        Line& line = lines[where.entryLine];
        if (line.value == value)
            return;
        line = parse(encodeLine(line.bytes.left(line.valueOffset), written, line.utf8), line.end,
                     where.entryLine == 0);
    } else if (where.sectionLine >= 0) {
        endLine(lines[where.insertAfter], file.lineEnd);
        lines.insert(lines.begin() + where.insertAfter + 1,
                     newLine(key + u'=' + written, file.lineEnd));
    } else {
        if (!lines.empty()) {
            endLine(lines.back(), file.lineEnd);
            if (!lines.back().bytes.trimmed().isEmpty())
                lines.push_back(newLine(QString(), file.lineEnd));
        }
        lines.push_back(newLine(u'[' + section + u']', file.lineEnd));
        lines.push_back(newLine(key + u'=' + written, file.lineEnd));
    }

    QByteArray bytes;
    for (const Line& line : lines)
        bytes += line.bytes + line.end;
    QSaveFile out(m_path);
    // A folder that cannot take a new file still lets an existing file be rewritten.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw IniWriteError(
            QStringLiteral("无法写入设置文件 %1：%2").arg(m_path, store::systemReason(out.errorString())));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

QString configFilePath()
{
    return RuntimeLayout().settingsFile();
}
