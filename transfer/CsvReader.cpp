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

bool CsvReader::readLine()
{
    m_line.resize(0);
    char chunk[4096];
    while (!m_line.endsWith('\n')) {
        const qint64 read = m_device.readLine(chunk, sizeof chunk);
        if (read <= 0)
            break;
        m_line.append(chunk, read);
    }
    if (m_line.isEmpty())
        return false;
    ++m_lineNumber;
    return true;
}

bool CsvReader::readRow(QList<QByteArray>& fields, QString& problem)
{
    fields.resize(0);
    if (!readLine())
        return false;
    m_rowLine = m_lineNumber;
    QByteArray field;
    qsizetype at = 0;
    while (true) {
        if (at < m_line.size() && m_line[at] == '"') {
            // A quoted field: doubled quotes are one quote; line breaks belong to the field.
            ++at;
            while (true) {
                const QByteArrayView line(m_line); // read again after each further line
                const qsizetype quote = line.indexOf('"', at);
                if (quote < 0) {
                    field.append(line.sliced(at));
                    if (!readLine()) {
                        problem = QStringLiteral("引号没有结束");
                        fields << field;
                        return true;
                    }
                    at = 0;
                    continue;
                }
                field.append(line.sliced(at, quote - at));
                if (quote + 1 < line.size() && line[quote + 1] == '"') {
                    field.append('"');
                    at = quote + 2;
                    continue;
                }
                at = quote + 1;
                break;
            }
        }
        // The rest of the field up to the next comma or the end of the line.
        const QByteArrayView rest = QByteArrayView(m_line).sliced(at);
        qsizetype end = rest.indexOf(',');
        const bool last = end < 0;
        if (last) {
            end = rest.size();
            while (end > 0 && (rest[end - 1] == '\n' || rest[end - 1] == '\r'))
                --end;
        }
        field.append(rest.first(end));
        fields << field;
        field.resize(0);
        if (last)
            return true;
        at += end + 1;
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
        // Keys are made once per column, also for the empty cells before a filled one.
        while (m_columnKeys.size() < fields.size())
            m_columnKeys << columnKey(int(m_columnKeys.size()));
        for (int i = 0; i < fields.size(); ++i) {
            const QString text = decoded(fields.at(i));
            if (text.isEmpty())
                continue;
            const QString header = m_headers.value(i);
            record.values.append({m_columnKeys.at(i),
                                  header.isEmpty() ? QStringLiteral("第%1列").arg(i + 1) : header,
                                  text, std::nullopt});
        }
        return true;
    }
    return false;
}

} // namespace transfer
