#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "RecordRules.h"
#include "VCardReader.h"
#include "VCardWriter.h"

#include <QBuffer>

namespace {

// A card as the import sees it: its values in order, its first category and its UID.
struct CardText
{
    QStringList values;
    QString category;
    QString uid;

    bool operator==(const CardText&) const = default;

    QString described() const
    {
        return values.join(u'|') + QStringLiteral(" category ") + category +
               QStringLiteral(" uid ") + uid;
    }
};

CardText cardText(const transfer::SourceRecord& record)
{
    CardText card{{}, {}, record.uid};
    for (const transfer::SourceValue& value : record.values) {
        if (value.key == transfer::kCategoryKey)
            card.category = value.text;
        else
            card.values << value.text;
    }
    return card;
}

// The card written by the export, the name as 姓名 (FN) and every other value in a field of
// its own, and read back.
CardText writtenAndReadBack(const CardText& card)
{
    QList<store::FieldInfo> fields;
    TPerson person;
    for (qsizetype i = 0; i < card.values.size(); ++i) {
        const QString name = i == 0 ? QStringLiteral("姓名") : QStringLiteral("字段%1").arg(i);
        fields.append({name, {FieldType::Memo, 0}, QStringLiteral("基本")});
        person.FieldNames << name;
        person.Values << card.values.at(i);
    }
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    transfer::VCardWriter(device, false, fields).write(person, card.category, card.uid);
    device.close();
    device.open(QIODevice::ReadOnly);
    transfer::VCardReader reader(device);
    transfer::SourceRecord record;
    CardText back;
    int cards = 0;
    while (reader.next(record)) {
        ++cards;
        FUZZ_REQUIRE(record.problem.isEmpty(), record.problem + u'\n' + QString::fromUtf8(bytes));
        back = cardText(record);
    }
    FUZZ_REQUIRE(cards == 1, QStringLiteral("%1 cards read back from one").arg(cards));
    return back;
}

} // namespace

// Any bytes read as a vCard file: beyond the rules of every reader, each card starts at a
// BEGIN:VCARD line, which may be folded but starts a physical line with its "B", so there are
// never more cards than such lines. Every card read is written by the export and read back
// the same: its values, whatever they hold, its category and its UID.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = inputBytes(data, size);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    transfer::VCardReader reader(device);
    const int cards =
        readAllRecords(reader, bytes.size(), lineCount(bytes), [](const auto& record) {
            if (!record.problem.isEmpty())
                return;
            const CardText card = cardText(record);
            const CardText back = writtenAndReadBack(card);
            FUZZ_REQUIRE(back == card,
                         card.described() + QStringLiteral("\nread back as\n") + back.described());
        });
    int beginLines = 0;
    bytes.replace("\xEF\xBB\xBF", "");
    for (const QByteArray& line : bytes.split('\n'))
        if (line.trimmed().toUpper().startsWith('B'))
            ++beginLines;
    FUZZ_REQUIRE(cards <= beginLines,
                 QStringLiteral("%1 cards from %2 BEGIN:VCARD lines").arg(cards).arg(beginLines));
    return 0;
}
