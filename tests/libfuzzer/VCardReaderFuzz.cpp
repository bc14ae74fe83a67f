#include "RecordRules.h"
#include "VCardReader.h"

#include <QBuffer>

// Any bytes read as a vCard file: beyond the rules of every reader, each card starts at a
// BEGIN:VCARD line, which may be folded but starts a physical line with its "B", so there are
// never more cards than such lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = inputBytes(data, size);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    transfer::VCardReader reader(device);
    const int cards = readAllRecords(reader, bytes.size(), lineCount(bytes), [](const auto&) {});
    int beginLines = 0;
    bytes.replace("\xEF\xBB\xBF", "");
    for (const QByteArray& line : bytes.split('\n'))
        if (line.trimmed().toUpper().startsWith('B'))
            ++beginLines;
    FUZZ_REQUIRE(cards <= beginLines,
                 QStringLiteral("%1 cards from %2 BEGIN:VCARD lines").arg(cards).arg(beginLines));
    return 0;
}
