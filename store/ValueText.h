#pragma once

#include <QString>
#include <QVariant>

// Field kinds and the text forms of their values: how a user column is declared, how its
// declared type maps back to a type code, and how values cross between text and storage.
namespace store {

struct ColumnKind
{
    int typeCode = 0; // FieldType code; 0 for a column of no known kind
    int size = 0;     // characters for a text column, else 0
};

// The declared type of a new column. MEMO, YESNO and DATETIME keep TEXT affinity so a
// long text "007" is not stored as the number 7. Raises StoreError for a type code outside
// the five kinds or a text size outside 1–255.
QString declaredType(int typeCode, int size);

// Reads a declared type back as its kind.
ColumnKind columnKind(const QString& declaredType);

// The text a stored value shows as; NULL gives empty text.
QString valueText(const QVariant& stored, int typeCode);

// The value to store for a text written into a column of the kind. Empty text stores NULL;
// yes/no and date/time values are stored as the text they show as, so a search finds what
// the page shows; a text that does not convert raises StoreError with the message the user
// sees.
QVariant storedValue(const QString& text, const ColumnKind& kind, const QString& fieldName);

// Characters, not UTF-16 units: a rare character outside the basic plane counts once.
qsizetype characterCount(const QString& text);

// Whether a text field may have that size.
bool isTextSize(int size);

// Whether the text fits its column: a text column holds at most its size in characters.
bool fitsColumn(const QString& text, const ColumnKind& kind);

// As storedValue, but a text longer than its text column is refused, never cut: what a user
// types or a file brings would otherwise be lost without a word. Raises StoreError naming the
// field, its size and the text's length.
QVariant wholeValue(const QString& text, const ColumnKind& kind, const QString& fieldName);

} // namespace store
