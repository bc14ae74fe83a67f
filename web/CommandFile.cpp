/*
 * Reads the page-script command file into lines and cuts one tag's block out of such a list, so a
 * single read can serve many tags.
 */
#include "CommandFile.h"

#include "Codepage.h"

#include <QFile>

std::optional<QStringList> readCommandLines(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // split gives one piece even for an empty file, so constLast has an element and an empty file
    // yields no lines.
    QStringList lines = fromCodepage(file.readAll()).split(u'\n');
    // A final line break ends the last line; it does not start another.
    if (lines.constLast().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QString commandScript(const QStringList& lines, const QString& tag)
{
    auto line = lines.cbegin();
    while (line != lines.cend() && line->compare(tag, Qt::CaseInsensitive) != 0)
        ++line;
    if (line == lines.cend())
        return {};
    QString script;
    for (++line; line != lines.cend() && *line != tag; ++line)
        script += *line + QStringLiteral("\r\n");
    return script;
}
