#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

namespace transfer {

// An import or export that failed; the message says what and why, in the user's words.
class TransferError : public std::runtime_error
{
public:
    explicit TransferError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A card or row that could not be read or whose values do not fit their fields; skipping bad
// records would let the import go through.
class BadRecordError : public TransferError
{
public:
    using TransferError::TransferError;
};

// An import that would make more new fields than one import makes without asking; telling it
// settings.manyFields lets it go through.
class ManyFieldsError : public TransferError
{
public:
    using TransferError::TransferError;
};

// The user stopped the work; nothing was kept.
class TransferCancelled : public TransferError
{
public:
    TransferCancelled() : TransferError(QStringLiteral("已取消，通讯录没有改变")) {}
};

// Told how far the work is (bytes of the file, or contacts); false cancels it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

} // namespace transfer
