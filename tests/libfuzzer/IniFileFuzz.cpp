#include "FuzzSupport.h"
#include "IniFile.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

QString consumeName(FuzzedDataProvider& provider)
{
    return QString::fromStdString(provider.ConsumeRandomLengthString(24));
}

// The bytes a write took out of the file, found between the longest common start and end of
// the file before and after: a write that changes one line in place takes out no line break.
QByteArray bytesTakenOut(const QByteArray& before, const QByteArray& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before[start] == after[start])
        ++start;
    qsizetype end = 0;
    while (end < shorter - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return before.mid(start, before.size() - start - end);
}

} // namespace

// A settings file of any bytes, and one write of any section, key and value into it. The write
// is refused with nothing changed, or it changes only its own line or adds at most the end of
// the last line, a blank line, the section and the entry; the value reads back as given, another
// key reads as before, and writing the same value again changes no byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const QString section = consumeName(provider);
    const QString key = consumeName(provider);
    const QString value = QString::fromStdString(provider.ConsumeRandomLengthString(64));
    const QString otherSection = consumeName(provider);
    const QString otherKey = consumeName(provider);
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), qsizetype(rest.size()));

    const QString path = scratchPath(QStringLiteral("config.ini"));
    writeFileBytes(path, before);
    TIniFile ini(path);
    const QString otherBefore = ini.ReadString(otherSection, otherKey, QStringLiteral("\n"));
    ini.ReadInteger(section, key, 0);
    try {
        ini.WriteString(section, key, value);
    } catch (const IniWriteError&) {
        FUZZ_REQUIRE(fileBytes(path) == before, QStringLiteral("a refused write changed the file"));
        return 0;
    }
    const QByteArray after = fileBytes(path);
    const QByteArray takenOut = bytesTakenOut(before, after);
    FUZZ_REQUIRE(!takenOut.contains('\n'),
                 QStringLiteral("the write took out more than its line: %1")
                     .arg(QString::fromLatin1(takenOut.toHex())));
    // A new section may also end a last line that had no line end.
    const bool openLastLine = !before.isEmpty() && !before.endsWith('\n');
    FUZZ_REQUIRE(
        after.count('\n') - before.count('\n') <= 3 + openLastLine,
        QStringLiteral("%1 line breaks added").arg(after.count('\n') - before.count('\n')));
    const QString readBack = ini.ReadString(section, key, QStringLiteral("\n"));
    FUZZ_REQUIRE(readBack == value, QStringLiteral("[%1] %2 written as “%3”, read back as “%4”")
                                        .arg(section, key, value, readBack));
    const bool sameEntry = otherSection.compare(section, Qt::CaseInsensitive) == 0 &&
                           otherKey.compare(key, Qt::CaseInsensitive) == 0;
    FUZZ_REQUIRE(sameEntry ||
                     ini.ReadString(otherSection, otherKey, QStringLiteral("\n")) == otherBefore,
                 QStringLiteral("[%1] %2 read “%3” before the write")
                     .arg(otherSection, otherKey, otherBefore));
    ini.WriteString(section, key, value);
    FUZZ_REQUIRE(fileBytes(path) == after,
                 QStringLiteral("writing the same value again changed the file"));
    return 0;
}
