#pragma once

#include "ContactCursor.h"
#include "Person.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

namespace transfer {

// Writes contacts as vCard 3.0 or 4.0 cards in UTF-8. Fields with a usual name become their
// standard property; every other field becomes X-QINGHE-FIELD. Each carries its field's name,
// kind, size and information category as parameters, so an import into an empty book makes
// the same fields again; other programs ignore what they do not know.
class VCardWriter
{
public:
    VCardWriter(QIODevice& device, bool version4, const QList<store::FieldInfo>& fields);

    // The person's values follow the fields given at construction.
    void write(const TPerson& person, const QString& friendTypeName);

private:
    void line(const QByteArray& text);
    void field(const store::FieldInfo& info, const QString& value);

    QIODevice& m_device;
    bool m_version4;
    QList<store::FieldInfo> m_fields;
    QByteArray m_card;
};

} // namespace transfer
