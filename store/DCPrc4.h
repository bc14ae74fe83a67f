#pragma once

#include <QByteArray>
#include <QString>

#include <nettle/arcfour.h>

// The RC4 stream cipher of the main window, keyed with the decrypt password at login.
class TDCP_rc4
{
public:
    TDCP_rc4() = default;
    Q_DISABLE_COPY_MOVE(TDCP_rc4)
    ~TDCP_rc4() { Burn(); }

    // Keys the cipher with the MD5 of the password's code-page bytes: always 16 bytes,
    // also for the usual empty password.
    void Init(const QString& password);
    // Forgets the key.
    void Burn();
    bool Initialized() const { return m_initialized; }
    // Encrypts or decrypts (the same operation for a stream cipher), advancing the stream;
    // empty before Init.
    QByteArray Crypt(const QByteArray& data);

private:
    arcfour_ctx m_ctx{};
    bool m_initialized = false;
};
