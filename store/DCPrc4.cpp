/*
 * Wraps nettle's RC4 state: Init keys it, Crypt runs data through it and Burn zeroes it.
 */
#include "DCPrc4.h"

#include "Codepage.h"

#include <QCryptographicHash>

#include <cstring>

void TDCP_rc4::Init(const QString& password)
{
    const QByteArray key = QCryptographicHash::hash(toCodepage(password), QCryptographicHash::Md5);
    arcfour_set_key(&m_ctx, key.size(), reinterpret_cast<const uint8_t*>(key.constData()));
    m_initialized = true;
}

void TDCP_rc4::Burn()
{
    std::memset(&m_ctx, 0, sizeof m_ctx);
    m_initialized = false;
}

QByteArray TDCP_rc4::Crypt(const QByteArray& data)
{
    if (!m_initialized)
        return QByteArray();
    QByteArray out(data.size(), Qt::Uninitialized);
    // Continues the key stream where the last call ended, so decrypting needs a fresh Init and the
    // data in the same order.
    arcfour_crypt(&m_ctx, data.size(), reinterpret_cast<uint8_t*>(out.data()),
                      reinterpret_cast<const uint8_t*>(data.constData()));
    return out;
}
