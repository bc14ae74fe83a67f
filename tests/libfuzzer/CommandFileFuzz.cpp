#include "Codepage.h"
#include "CommandFile.h"
#include "FuzzSupport.h"

#include <QRegularExpression>

// A command file of any bytes. Its lines hold no line break and, joined again, give back the
// text; the block of any tag is the lines after the first line naming it, each ended by CR LF,
// and holds no line spelled exactly like the tag.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = inputBytes(data, size);
    const QString path = scratchPath(kCommandFileName);
    writeFileBytes(path, bytes);
    const std::optional<QStringList> lines = readCommandLines(path);
    FUZZ_REQUIRE(lines.has_value(), QStringLiteral("a readable file was not read"));
    // A final line break ends the last line, and a line's CR before its break is no part of it.
    QString text = fromCodepage(bytes);
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FUZZ_REQUIRE(lines->join(u'\n') == text, QStringLiteral("the lines do not give back the text"));

    // Tags are lines in brackets; the first line stands for any other.
    QStringList tags = lines->filter(QRegularExpression(QStringLiteral("^\\["))).mid(0, 16);
    if (!lines->isEmpty())
        tags << lines->constFirst();
    for (const QString& tag : tags) {
        const QString script = commandScript(*lines, tag);
        qsizetype first = 0;
        while (lines->at(first).compare(tag, Qt::CaseInsensitive) != 0)
            ++first;
        QStringList block = script.split(QStringLiteral("\r\n"));
        FUZZ_REQUIRE(block.takeLast().isEmpty(),
                     QStringLiteral("block of %1 not ended by CR LF").arg(tag));
        FUZZ_REQUIRE(!block.contains(tag), QStringLiteral("block of %1 holds its tag").arg(tag));
        FUZZ_REQUIRE(lines->mid(first + 1, block.size()) == block,
                     QStringLiteral("block of %1 is not the lines after it").arg(tag));
        const qsizetype after = first + 1 + block.size();
        FUZZ_REQUIRE(after == lines->size() || lines->at(after) == tag,
                     QStringLiteral("block of %1 stops before its end").arg(tag));
    }
    return 0;
}
