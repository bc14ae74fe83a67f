#include "CsvReader.h"

#include "TextDecoding.h"

#include <QHash>

namespace transfer {

CsvReader::CsvReader(QIODevice& device) : m_device(device)
{
    const QByteArray start = m_device.peek(3);
    if (start == "\xEF\xBB\xBF")
        m_device.read(3);
    m_utf8 = isValidUtf8(m_device);
    QList<QByteArray> fields;
    QString problem;
    if (!readRow(fields, problem))
        return;
    // A header that comes again is numbered, as further values of a vCard kind are.
    QHash<QString, int> seen;
    for (const QByteArray& field : fields) {
        const QString header = decoded(field).trimmed();
        const int n = ++seen[header.toLower()];
        m_headers << (n > 1 && !header.isEmpty() ? header + QString::number(n) : header);
    }
}

QString CsvReader::decoded(const QByteArray& bytes) const
{
    return m_utf8 ? QString::fromUtf8(bytes) : decodeCharset(bytes, "GB18030");
}

bool CsvReader::readRow(QList<QByteArray>& fields, QString& problem)
{
    fields.clear();
    if (m_device.atEnd())
        return false;
    m_rowLine = m_lineNumber + 1;
    QByteArray field;
    bool quoted = false;   // inside a quoted field
    bool wasQuoted = false;
    while (true) {
        QByteArray line = m_device.readLine();
        if (line.isEmpty() && m_device.atEnd()) {
            if (quoted)
                problem = QStringLiteral("引号没有结束");
            fields << field;
            return true;
        }
        ++m_lineNumber;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                if (c != '"') {
                    field += c;
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c == '"' && field.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == ',') {
                fields << field;
                field.clear();
                wasQuoted = false;
            } else if (c == '\n' || (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n')) {
                fields << field;
                return true;
            } else {
                field += c;
            }
        }
        if (!quoted && m_device.atEnd()) {
            fields << field;
            return true;
        }
    }
}

bool CsvReader::next(SourceRecord& record)
{
    record = SourceRecord();
    QList<QByteArray> fields;
    while (readRow(fields, record.problem)) {
        // Blank lines between rows are no contacts.
        if (fields.size() == 1 && fields.first().trimmed().isEmpty() && record.problem.isEmpty())
            continue;
        record.number = ++m_rows;
        record.line = m_rowLine;
        for (int i = 0; i < fields.size(); ++i) {
            const QString text = decoded(fields.at(i));
            if (text.isEmpty())
                continue;
            const QString header = m_headers.value(i);
            record.values.append({columnKey(i),
                                  header.isEmpty() ? QStringLiteral("第%1列").arg(i + 1) : header,
                                  text, std::nullopt});
        }
        return true;
    }
    return false;
}

} // namespace transfer
