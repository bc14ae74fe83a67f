/*
 * Picks the book's fields that tell people apart and hands them, each with its role, to the data
 * module's search for duplicates.
 */
#include "DuplicateFields.h"

#include "PropertyKinds.h"

namespace transfer {

namespace {

const QString kFaxKey = QStringLiteral("fax");

} // namespace

QList<store::DuplicateField> duplicateFields(const QStringList& fieldNames)
{
    QList<store::DuplicateField> fields;
    for (const QString& name : fieldNames) {
        const PropertyKind* kind = kindForField(name);
        if (!kind)
            continue;
        // The property decides the role, so 手机2 counts as a phone through TEL. Fax shares TEL with
        // the phones and can only be told apart by its key.
        if (kind->property == QLatin1String("FN"))
            fields.append({name, store::DuplicateRole::Name});
        else if (kind->property == QLatin1String("EMAIL"))
            fields.append({name, store::DuplicateRole::Email});
        else if (kind->property == QLatin1String("TEL") && kind->key != kFaxKey)
            fields.append({name, store::DuplicateRole::Phone});
    }
    return fields;
}

QList<store::DuplicateGroup> findDuplicates(TDM& dm)
{
    QStringList fieldNames;
    dm.GetFieldList(&fieldNames);
    return dm.FindDuplicates(duplicateFields(fieldNames));
}

} // namespace transfer
