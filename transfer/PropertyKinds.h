#pragma once

#include <QList>
#include <QString>

namespace transfer {

// The kinds of vCard property an import maps and an export writes, each with the field that
// usually holds it.
struct PropertyKind
{
    QString key;       // fixed ASCII name, also used in settings and on the command line
    QString fieldName; // the usual field
    QString property;  // vCard property name
    QString telType;   // TYPE of a TEL property, else empty
    int defaultType;   // kind of a field made for it
};

const QList<PropertyKind>& propertyKinds();

// The kind of that key, or null.
const PropertyKind* kindByKey(const QString& key);

// The kind an export writes a field as: the field's name is the usual name, alone or numbered
// ("电话2"); null for any other field.
const PropertyKind* kindForField(const QString& fieldName);

// A contact's category: CATEGORIES in a vCard, this column in CSV, and this target in a mapping.
inline const QString kCategoryKey = QStringLiteral("categories");
inline const QString kCategoryTarget = QStringLiteral("联系人类别");

// The key of a field of our own in a file: "field:" and its name.
inline const QString kFieldKeyPrefix = QStringLiteral("field:");

// The key of the n-th value of a kind within a card, n from 1: "mobile", "mobile2", …
QString numberedKey(const QString& key, int n);
// Splits "mobile2" into the kind "mobile" and 2; n is 1 for "mobile".
QString kindOfKey(const QString& key, int* n = nullptr);

} // namespace transfer
