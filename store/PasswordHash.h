#pragma once

#include <QString>

// The stored form of the login password: "pbkdf2-sha256$ITERATIONS$SALT$HASH", PBKDF2 with
// HMAC-SHA256 over the password's code-page bytes and a random 16-byte salt, the salt and
// the 32-byte hash in base64. The count is read back from the stored text, so a text made
// with another count still verifies.

// One check takes about 0.2 s of processor time on the machine the count was tuned on.
inline constexpr int kPasswordIterations = 1'300'000;

// The longest stored text a check reads: the program's own are under a hundred characters, and
// a longer one, damaged or planted, is refused before it is parsed.
inline constexpr int kLongestStoredPassword = 256;

// A new stored text for the password, with a fresh salt from the system's random source.
// Every new password goes through here.
QString hashPassword(const QString& password, int iterations = kPasswordIterations);

enum class PasswordCheck {
    Wrong,
    Right,
    RightInOldForm, // an unsalted MD5 digest text, kept by a book made before salting
};

// The iteration count a salted stored text names, or 0 when the text names none.
qint64 storedIterations(const QString& stored);

// Compares in constant time. A stored text in neither form, or damaged, matches no password.
PasswordCheck checkPassword(const QString& password, const QString& stored);
