/*
 * Reads and writes single INI entries by working on the file's text lines. Each call loads the
 * lines with readLines and lets locate find the section and key. Reading then takes the value from
 * the line found; writing replaces that line, inserts one or appends a section, and joins the
 * lines again. Text that is no entry, such as a comment, stays in the line list, so it survives a
 * write.
 */
#include "IniFile.h"

#include "Codepage.h"
#include "RuntimeLayout.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

struct Lines
{
    QStringList lines; // without their line ends
    QString lineEnd = QStringLiteral("\n");
};

// A missing or empty file gives no lines and the "\n" line end, so reading falls back to defaults
// and writing starts a new file.
Lines readLines(const QString& path)
{
    Lines result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QString text = fromCodepage(file.readAll());
    if (text.isEmpty())
        return result;
    // One "\r\n" anywhere sets the line end for the whole file when it is written back.
    if (text.contains(QLatin1String("\r\n")))
        result.lineEnd = QStringLiteral("\r\n");
    result.lines = text.split(QLatin1Char('\n'));
    // Text that ends in a line end leaves an empty last piece: "a\nb\n" splits into "a", "b" and
    // "". WriteString adds the closing line end itself, so keeping that piece would add a blank
    // line with each write.
    if (result.lines.last().isEmpty())
        result.lines.removeLast();
    for (QString& line : result.lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return result;
}

std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The key of a "key=value" line, if the line is one.
std::optional<QString> keyOf(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Position 0 is refused as well as -1: "=x" has no key. A comment such as "; a=1" is no entry
    // either.
    if (equals <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return std::nullopt;
    return line.left(equals).trimmed();
}

// Where a key sits in the file: the index of its line, or of the line after which it
// belongs when it is missing from an existing section.
struct Location
{
    qsizetype sectionLine = -1;
    qsizetype keyLine = -1;
    qsizetype lastEntryLine = -1;
};

// Finds everything in one pass that stops at the first matching key, so of duplicate keys the
// first counts.
Location locate(const QStringList& lines, const QString& section, const QString& key)
{
    Location where;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(*name, section);
            // Starting at the header puts the first key of an empty section directly below it.
            if (inSection)
                where.sectionLine = where.lastEntryLine = i;
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not move the mark, so a new key lands above the gap before the next
        // section. For "[a]", "x=1", "", "[b]" the mark is 1 and the key goes in at index 2.
        if (!lines[i].trimmed().isEmpty())
            where.lastEntryLine = i;
        if (const auto lineKey = keyOf(lines[i]); lineKey && sameName(*lineKey, key)) {
            where.keyLine = i;
            break;
        }
    }
    return where;
}

} // namespace

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    const Lines file = readLines(m_path);
    const Location where = locate(file.lines, section, key);
    if (where.keyLine < 0)
        return defaultValue;
    const QString& line = file.lines[where.keyLine];
    // Only the first "=" divides key from value: "a=b=c" gives "b=c".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    // A bare "0x" is too short for this branch and fails as a decimal below, which gives the
    // default.
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Read as unsigned so that all 32 bits fit: 0xFFFFFFFF becomes -1 after the cast.
        const uint value = text.mid(2).toUInt(&ok, 16);
        return ok ? static_cast<int>(value) : defaultValue;
    }
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Lines file = readLines(m_path);
    const Location where = locate(file.lines, section, key);
    const QString entry = key + QLatin1Char('=') + value;
    if (where.keyLine >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and spaces around the
        // "=" go.
        file.lines[where.keyLine] = entry;
    } else if (where.sectionLine >= 0) {
        file.lines.insert(where.lastEntryLine + 1, entry);
    } else {
        // Sets a new section off with a blank line, unless the file is empty or already ends in
        // one.
        if (!file.lines.isEmpty() && !file.lines.last().trimmed().isEmpty())
            file.lines << QString();
        file.lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }

    QSaveFile out(m_path);
    // A folder that cannot take a new file still lets an existing file be rewritten.
    out.setDirectWriteFallback(true);
    const QByteArray bytes = toCodepage(file.lines.join(file.lineEnd) + file.lineEnd);
    // The chain stops at the first step that fails, so errorString gives the reason for that step.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw IniWriteError(QStringLiteral("无法写入设置文件 %1：%2").arg(m_path, out.errorString()));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

QString configFilePath()
{
    return RuntimeLayout().settingsFile();
}
