#pragma once

#include <QString>
#include <QStringView>

namespace store {

// Full-width ASCII (U+FF01 to U+FF5E) becomes its ASCII form and the ideographic space
// (U+3000) a blank; every other character stays as it is. What a Chinese input method types
// in full-width mode then compares equal to what it types in half-width mode.
QString foldFullWidth(QStringView text);

} // namespace store
