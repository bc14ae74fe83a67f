/*
 * Turns contacts into CSV rows on a device the caller owns. The constructor settles the encoding
 * and sends the header, so the contact rows that follow only line up when their values come in the
 * order of the fields passed there. Header and contacts go through the same row method, which
 * prefixes, quotes, joins, encodes and writes.
 */
#include "CsvWriter.h"

#include "PropertyKinds.h"
#include "TransferError.h"
#include "SystemReason.h"

namespace transfer {

namespace {

// Spreadsheets read a cell opening with one of these as a formula (OWASP's list), and one
// opening with "'" as text with the "'" hidden.
bool opensFormula(QStringView text)
{
    // The "'" is in the list so that prefixing can be undone: "'=1" is written as "''=1", and
    // taking one "'" off gives "'=1" back.
    return !text.isEmpty() && QStringView(u"=+-@\t\r'").contains(text.front());
}

QString cell(const QString& text)
{
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r') || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quote)
        return text;
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

} // namespace

QString withoutFormulaPrefix(const QString& text)
{
    // A lone "'" before ordinary text, as in "'abc", is the cell's own and stays.
    return text.startsWith(u'\'') && opensFormula(QStringView(text).sliced(1)) ? text.sliced(1)
                                                                               : text;
}

CsvWriter::CsvWriter(QIODevice& device, bool gb18030, const QList<store::FieldInfo>& fields,
                     bool prefixed)
    : m_device(device),
      m_encoder(gb18030 ? QStringEncoder("GB18030") : QStringEncoder(QStringEncoder::Utf8)),
      m_prefixed(prefixed)
{
    if (!m_encoder.isValid())
        throw TransferError(QStringLiteral("这台电脑不支持 GB18030 编码"));
    if (!gb18030)
        m_device.write("\xEF\xBB\xBF");
    QStringList header;
    for (const store::FieldInfo& field : fields)
        header << field.name;
    header << kCategoryTarget;
    row(header);
}

void CsvWriter::write(const TPerson& person, const QString& friendTypeName)
{
    row(person.Values + QStringList{friendTypeName});
}

void CsvWriter::row(const QStringList& cells)
{
    QStringList quoted;
    quoted.reserve(cells.size());
    // The prefix goes on before the quoting, so it lands inside the quotes: =A,1 becomes "'=A,1".
    for (const QString& value : cells)
        quoted << cell(m_prefixed && opensFormula(value) ? u'\'' + value : value);
    const QByteArray bytes = m_encoder.encode(quoted.join(u',') + QStringLiteral("\r\n"));
    if (m_device.write(bytes) != bytes.size())
        throw TransferError(QStringLiteral("无法写入文件：%1").arg(store::systemReason(m_device.errorString())));
}

} // namespace transfer
