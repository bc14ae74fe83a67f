#pragma once

#include <QString>

#include <functional>

class QObject;

// The sync account's password in the desktop's secret store, never in a file of ours. Each
// call answers once, later, through its callback; context ends the wait when it goes first.
namespace sync_password {

// What the secret store said. Where it gives no password, `why` tells the user so in their
// words: none is kept, or no store answers (no keyring running, access refused), and then the
// program asks for the password at each sync.
struct Answer
{
    bool storeAnswered = false;
    QString password; // empty when none is kept
    QString why;
};

// The account is named by its server address and user name.
void read(QObject* context, const QString& address, const QString& user,
          std::function<void(const Answer&)> done);
// An empty password removes the kept one.
void write(QObject* context, const QString& address, const QString& user, const QString& password,
           std::function<void(const Answer&)> done);

} // namespace sync_password
