/*
 * Makes and checks stored password texts. hashPassword draws a salt, derives a hash and joins
 * scheme, count, salt and hash with "$"; checkPassword takes such a text apart, derives again with
 * its salt and count, and compares. A text of 32 hexadecimal digits is compared with
 * passwordDigest instead. Length, form and count are checked before the derivation, whose cost
 * grows with the count.
 */
#include "PasswordHash.h"

#include "Codepage.h"
#include "PasswordDigest.h"

#include <QRandomGenerator>
#include <QStringList>

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A count above this was not written by the program: a damaged or planted one that would
// hold the login for minutes is refused instead.
constexpr qint64 kMostIterations = qint64(kPasswordIterations) * 10;

// Needs at least one iteration: parseSalted refuses a smaller count and hashPassword asserts it.
QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QByteArray hash(kHashBytes, Qt::Uninitialized);
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.constData()),
                       iterations, salt.size(), reinterpret_cast<const uint8_t*>(salt.constData()),
                       hash.size(), reinterpret_cast<uint8_t*>(hash.data()));
    return hash;
}

// memeql_sec takes one length for both sides, so sizes are compared first; its time does not
// depend on where the bytes differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && memeql_sec(a.constData(), b.constData(), a.size());
}

// Keeps out signs and spaces, which toLongLong would accept, and the digits of other scripts.
bool isAsciiDigits(const QString& text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Only the form this program writes: anything that does not encode back to the same text
// (stray characters, missing padding) is damage.
std::optional<QByteArray> fromBase64(const QString& text)
{
    // A character outside Latin-1 is replaced here, so it cannot survive the comparison after
    // re-encoding.
    const QByteArray encoded = text.toLatin1();
    QByteArray decoded = QByteArray::fromBase64(encoded);
    if (decoded.toBase64() != encoded)
        return std::nullopt;
    return decoded;
}

struct Salted
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// The count of a text "pbkdf2-sha256$ITERATIONS$…" with four parts; 0 for any other text.
qint64 iterationsOf(const QStringList& parts)
{
    // At most ten digits always fit a qint64, so the conversion cannot overflow.
    if (parts.size() != 4 || parts[0] != kScheme || !isAsciiDigits(parts[1]) ||
        parts[1].size() > 10)
        return 0;
    return parts[1].toLongLong();
}

std::optional<Salted> parseSalted(const QString& stored)
{
    const QStringList parts = stored.split(u'$');
    const qint64 iterations = iterationsOf(parts);
    if (iterations < 1)
        return std::nullopt;
    const auto salt = fromBase64(parts[2]);
    const auto hash = fromBase64(parts[3]);
    // The upper bound, 13,000,000, also makes the cast to int below lossless.
    if (iterations > kMostIterations || !salt || salt->isEmpty() || !hash ||
        hash->size() != kHashBytes)
        return std::nullopt;
    return Salted{int(iterations), *salt, *hash};
}

// The 32 hexadecimal digits a book made before salting keeps, in either letter case.
bool isOldDigest(const QString& stored)
{
    // A salted text contains "$", so it can never pass for an old digest.
    return stored.size() == 32 && std::all_of(stored.begin(), stored.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                      (c >= u'A' && c <= u'F');
           });
}

} // namespace

QString hashPassword(const QString& password, int iterations)
{
    Q_ASSERT(iterations >= 1 && iterations <= kMostIterations);
    // fillRange works in 32-bit words: 16 bytes make four.
    std::array<quint32, kSaltBytes / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), kSaltBytes);
    const QByteArray hash = pbkdf2(toCodepage(password), salt, iterations);
    return kScheme + u'$' + QString::number(iterations) + u'$' +
           QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(hash.toBase64());
}

// Reads the count without decoding salt or hash, and may return one above kMostIterations, which
// checkPassword would refuse.
qint64 storedIterations(const QString& stored)
{
    return stored.size() > kLongestStoredPassword ? 0 : iterationsOf(stored.split(u'$'));
}

PasswordCheck checkPassword(const QString& password, const QString& stored)
{
    if (stored.size() > kLongestStoredPassword)
        return PasswordCheck::Wrong;
    // The digest is uppercase, so the stored text is raised to uppercase before the bytes are
    // compared.
    if (isOldDigest(stored))
        return sameBytes(passwordDigest(password).toLatin1(), stored.toUpper().toLatin1())
                   ? PasswordCheck::RightInOldForm
                   : PasswordCheck::Wrong;
    const std::optional<Salted> salted = parseSalted(stored);
    if (!salted)
        return PasswordCheck::Wrong;
    return sameBytes(pbkdf2(toCodepage(password), salted->salt, salted->iterations), salted->hash)
               ? PasswordCheck::Right
               : PasswordCheck::Wrong;
}
