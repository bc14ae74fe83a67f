/*
 * An unsalted MD5 text, which checkPassword compares with passwords stored in the old form.
 */
#include "PasswordDigest.h"

#include "Codepage.h"

#include <QCryptographicHash>

QString passwordDigest(const QString& password)
{
    const QByteArray digest = QCryptographicHash::hash(toCodepage(password), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex()).toUpper();
}
