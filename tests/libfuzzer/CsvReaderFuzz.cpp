#include "CsvReader.h"
#include "CsvWriter.h"
#include "FieldTypes.h"
#include "RecordRules.h"

#include <QBuffer>

namespace {

using transfer::CsvReader;
using transfer::SourceRecord;

// A whole row's texts by column, empty where the row has no value.
QStringList rowTexts(const SourceRecord& record, int columns)
{
    QStringList texts(columns);
    for (const transfer::SourceValue& value : record.values) {
        const qsizetype column = value.key.mid(6).toInt() - 1;
        FUZZ_REQUIRE(value.key == CsvReader::columnKey(int(column)) && column < columns,
                     QStringLiteral("key %1 of %2 columns").arg(value.key).arg(columns));
        texts[column] = value.text;
    }
    return texts;
}

// Rows the reader took whole, written again as an export writes them: reading that file back
// gives every value in its column as it was.
void requireRoundTrip(const QList<QStringList>& rows, int columns)
{
    QList<store::FieldInfo> fields;
    for (int i = 0; i < columns; ++i)
        fields.append(
            {CsvReader::columnKey(i), store::ColumnKind{FieldType::WideString, 255}, QString()});
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    transfer::CsvWriter writer(out, false, fields);
    TPerson person;
    for (const QStringList& row : rows) {
        person.Values = row;
        writer.write(person, QString());
    }
    out.close();
    out.open(QIODevice::ReadOnly);
    CsvReader again(out);
    int at = 0;
    readAllRecords(again, written.size(), lineCount(written), [&](const SourceRecord& record) {
        FUZZ_REQUIRE(at < rows.size() && record.problem.isEmpty(),
                     QStringLiteral("row %1 of %2 written: %3")
                         .arg(at + 1)
                         .arg(rows.size())
                         .arg(record.problem));
        const QStringList back = rowTexts(record, columns + 1);
        FUZZ_REQUIRE(back.mid(0, columns) == rows.at(at),
                     QStringLiteral("row %1 read back as [%2], written as [%3]")
                         .arg(at + 1)
                         .arg(back.join(u'|'), rows.at(at).join(u'|')));
        ++at;
    });
    FUZZ_REQUIRE(at == rows.size(),
                 QStringLiteral("%1 rows written, %2 read back").arg(rows.size()).arg(at));
}

} // namespace

// Any bytes read as a CSV file: beyond the rules of every reader, each value sits under the
// key of its column, and the rows read whole survive an export and a new import unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = inputBytes(data, size);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    CsvReader reader(device);
    QList<SourceRecord> whole;
    int columns = 0;
    readAllRecords(reader, bytes.size(), lineCount(bytes), [&](const SourceRecord& record) {
        for (const transfer::SourceValue& value : record.values)
            columns = std::max(columns, value.key.mid(6).toInt());
        if (record.problem.isEmpty())
            whole.append(record);
    });
    QList<QStringList> rows;
    for (const SourceRecord& record : whole)
        rows.append(rowTexts(record, columns));
    // Rows without a single value have no column to carry them: an export of a book without
    // fields writes such rows as blank lines, which are no contacts.
    if (columns > 0)
        requireRoundTrip(rows, columns);
    return 0;
}
