#pragma once

#include <QString>

// MD5 over the password's code-page bytes, as 32 uppercase hexadecimal digits.
QString passwordDigest(const QString& password);
