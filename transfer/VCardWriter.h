#pragma once

#include "ContactCursor.h"
#include "Person.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <vector>

namespace transfer {

// Writes contacts as vCard 3.0 or 4.0 cards in UTF-8. Fields with a usual name become their
// standard property; every other field becomes X-QINGHE-FIELD. Each names its field in a
// parameter, and the first one of each field in the file also gives the field's kind, size and
// information category, so an import into an empty book makes the same fields again; other
// programs ignore what they do not know.
class VCardWriter
{
public:
    VCardWriter(QIODevice& device, bool version4, const QList<store::FieldInfo>& fields);
    ~VCardWriter();
    VCardWriter(VCardWriter&&) = default;

    // The person's values follow the fields given at construction.
    void write(const TPerson& person, const QString& friendTypeName, const QString& uid);

private:
    struct Head;

    void line(QByteArrayView text);
    void field(qsizetype index, const QString& value);

    QIODevice& m_device;
    bool m_version4;
    QList<store::FieldInfo> m_fields;
    std::vector<Head> m_heads;
    QByteArray m_card;
    QByteArray m_line;
};

} // namespace transfer
