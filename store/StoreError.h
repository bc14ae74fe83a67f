#pragma once

#include <QString>

#include <stdexcept>

// A database failure raised to the caller; the message is the reason in the system's own words.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
