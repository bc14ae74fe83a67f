#pragma once

#include "TextDecoding.h"
#include "TransferError.h"

#include <QList>
#include <QString>

#include <optional>

namespace transfer {

// A field as a file of our own describes it, so an import into an empty book makes it again.
struct FieldSpec
{
    int typeCode = 0;
    int size = 0; // characters, text fields only
    QString msgTypeName;
};

// One value of a card or a row. The key names its source for the mapping: a vCard kind with
// its number within the card ("mobile", "mobile2"), a field of our own ("field:名称"), or a
// CSV column by position ("column3").
struct SourceValue
{
    QString key;
    QString label; // the source as the user sees it
    QString text;
    std::optional<FieldSpec> declared;
};

// One card or row as read from the file.
struct SourceRecord
{
    int number = 0; // counted from 1 in the file
    int line = 0;   // the line it starts on
    QList<SourceValue> values;
    QString uid; // the card's UID, kept as the contact's identity; empty when it has none
    int photos = 0;
    DecodingNotes decoding;
    QString problem; // not empty when the record cannot be read
};

// Reads a file's records one at a time, so memory stays the same however long the file is.
class RecordReader
{
public:
    virtual ~RecordReader() = default;
    // False after the last record.
    virtual bool next(SourceRecord& record) = 0;
    // Bytes read so far, for progress.
    virtual qint64 position() const = 0;
    // Lines that belong to no record, left out; so far.
    virtual int linesOutsideRecords() const { return 0; }
    // Told within long records too; a false answer raises TransferCancelled from next().
    void setProgress(Progress progress, qint64 total)
    {
        m_progress = std::move(progress);
        m_total = total;
    }

protected:
    void reportProgress() const
    {
        if (m_progress && !m_progress(position(), m_total))
            throw TransferCancelled();
    }

private:
    Progress m_progress;
    qint64 m_total = 0;
};

} // namespace transfer
