#pragma once

#include "ContactCursor.h"
#include "Person.h"

#include <QIODevice>
#include <QList>
#include <QStringEncoder>

namespace transfer {

// A cell as written before the writer prefixed it against formulas.
QString withoutFormulaPrefix(const QString& text);

// Writes contacts as CSV (RFC 4180): a header row of field names and "联系人类别", one row per
// contact; UTF-8 with a byte order mark so spreadsheets know it, or GB18030 for programs that
// read only the Chinese code page.
class CsvWriter
{
public:
    // prefixed: cells a spreadsheet would run as a formula get a leading "'".
    CsvWriter(QIODevice& device, bool gb18030, const QList<store::FieldInfo>& fields,
              bool prefixed = false);

    void write(const TPerson& person, const QString& friendTypeName);

private:
    void row(const QStringList& cells);

    QIODevice& m_device;
    QStringEncoder m_encoder;
    bool m_prefixed;
};

} // namespace transfer
