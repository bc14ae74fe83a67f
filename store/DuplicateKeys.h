#pragma once

#include <QString>

// The forms in which two contacts' values are compared when looking for duplicates. Each
// returns an empty key for a value that matches nothing.
namespace store {

// The number as dialled within China: full-width digits folded, separators (blanks, - . ( ) /)
// dropped, and the country code +86, 0086 or 86 taken off a mobile number; a landline after
// +86 or 0086 gets its trunk 0 back, so "+86 10 1234 5678" and "010-12345678" are one number.
// Only the whole number compares: never only its last digits.
QString phoneKey(const QString& text);

// The address in lower case, outer blanks dropped.
QString emailKey(const QString& text);

// The name without any blank and with full-width Latin letters and digits folded.
QString nameKey(const QString& text);

} // namespace store
