#pragma once

#include <QString>

namespace store {

// The C library's reason for an error number, in the program's own Chinese words; an error
// without words of ours gives its number and the library's text.
QString systemReason(int error);

// A reason Qt gives for a failed file operation, in the program's words: Qt passes the C
// library's English text on (“No such file or directory”). Qt's own texts stay as they are.
QString systemReason(const QString& qtReason);

} // namespace store
