#pragma once

#include "FuzzSupport.h"
#include "SourceRecord.h"

#include <QSet>

// What every record reader owes the import, whatever the bytes: records numbered from 1 in
// file order on rising lines, each value under its own key, the reading position moving only
// forward within the file, and an end that stays the end.
template <typename OnRecord>
int readAllRecords(transfer::RecordReader& reader, qint64 size, int lines, OnRecord onRecord)
{
    transfer::SourceRecord record;
    int count = 0;
    int lastLine = 0;
    qint64 lastPosition = reader.position();
    while (reader.next(record)) {
        ++count;
        FUZZ_REQUIRE(count <= lines, QStringLiteral("record %1 of %2 lines").arg(count).arg(lines));
        FUZZ_REQUIRE(record.number == count,
                     QStringLiteral("record %1 numbered %2").arg(count).arg(record.number));
        FUZZ_REQUIRE(record.line > lastLine && record.line <= lines,
                     QStringLiteral("record %1 on line %2 after line %3 of %4")
                         .arg(count)
                         .arg(record.line)
                         .arg(lastLine)
                         .arg(lines));
        lastLine = record.line;
        FUZZ_REQUIRE(reader.position() >= lastPosition && reader.position() <= size,
                     QStringLiteral("position %1 after %2, file of %3 bytes")
                         .arg(reader.position())
                         .arg(lastPosition)
                         .arg(size));
        lastPosition = reader.position();
        FUZZ_REQUIRE(record.photos >= 0, QString::number(record.photos));
        QSet<QString> keys;
        for (const transfer::SourceValue& value : record.values) {
            FUZZ_REQUIRE(!value.key.isEmpty() && !value.label.isEmpty() && !value.text.isEmpty(),
                         value.key + u'|' + value.label + u'|' + value.text);
            FUZZ_REQUIRE(!keys.contains(value.key),
                         QStringLiteral("key %1 twice in record %2").arg(value.key).arg(count));
            keys.insert(value.key);
        }
        onRecord(record);
    }
    FUZZ_REQUIRE(!reader.next(record), QStringLiteral("a record after the end"));
    return count;
}

// Lines as the readers count them: each line break ends one, and bytes after the last start one
// more.
inline int lineCount(const QByteArray& bytes)
{
    return int(bytes.count('\n')) + (bytes.endsWith('\n') || bytes.isEmpty() ? 0 : 1);
}
