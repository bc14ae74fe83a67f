#pragma once

#include "SourceRecord.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>

namespace transfer {

// Reads CSV as spreadsheets and webmail write it (RFC 4180): a header row, fields quoted with
// commas, quotes and line breaks inside, UTF-8 with or without a byte order mark, or GB18030
// when the bytes are not valid UTF-8. Each row after the header is one record whose values are
// keyed by column position ("column1" …) and labelled with the header.
class CsvReader : public RecordReader
{
public:
    // Reads the header row; raises nothing: an empty file has no header and no rows.
    explicit CsvReader(QIODevice& device);

    const QStringList& headers() const { return m_headers; }
    // Cells were prefixed against formulas when written: the "'" goes again.
    void setPrefixed(bool prefixed) { m_prefixed = prefixed; }

    bool next(SourceRecord& record) override;
    qint64 position() const override { return m_device.pos(); }

    static QString columnKey(int index) { return QStringLiteral("column%1").arg(index + 1); }

private:
    // One row's fields as bytes; false at the end of the file. An open quote at the end of the
    // file is a problem of that row.
    bool readRow(QList<QByteArray>& fields, QString& problem);
    bool readLine();
    QString decoded(const QByteArray& bytes) const;

    QIODevice& m_device;
    bool m_utf8 = true;
    bool m_prefixed = false;
    int m_lineNumber = 0; // lines read so far
    int m_rows = 0;
    int m_rowLine = 0;
    QStringList m_headers;
    QStringList m_columnKeys;
    QByteArray m_line; // keeps its room from line to line
};

} // namespace transfer
