#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace carddav {

// Where and as whom to sync. plainHttpAllowed: the user consented to send the password over
// plain http:// to a host that is not a loopback address.
struct Account
{
    QUrl address;
    QString user;
    QString password;
    bool plainHttpAllowed = false;
};

struct AddressBook
{
    QUrl url;
    QString name;
};

} // namespace carddav

Q_DECLARE_METATYPE(carddav::AddressBook)
