#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace store {

// Full-width ASCII (U+FF01 to U+FF5E) becomes its ASCII form and the ideographic space
// (U+3000) a blank; every other character stays as it is. What a Chinese input method types
// in full-width mode then compares equal to what it types in half-width mode.
QString foldFullWidth(QStringView text);

// The same fold over UTF-8, as SQLite hands stored text over. Nothing for text that has
// nothing to fold, which the caller then keeps as it is.
std::optional<std::string> foldFullWidthUtf8(std::string_view text);

} // namespace store
