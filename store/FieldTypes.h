#pragma once

// Field kinds as they travel between the options dialog and the store.
namespace FieldType {
constexpr int String = 1; // a text column of another declared type; treated like WideString
constexpr int Integer = 3;
constexpr int Boolean = 5;
constexpr int DateTime = 11;
constexpr int Memo = 16;
constexpr int WideString = 24;
} // namespace FieldType
