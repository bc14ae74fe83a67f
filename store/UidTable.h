#pragma once

#include "SideTables.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// Each contact's UID (urn:uuid:…), the identity that vCards and sync carry, kept in
// 联系人标识表 beside 通讯录表: made once when the contact is made, unique in the book,
// never reused. All functions raise StoreError.
namespace store {

class UidTable final : public SideTable
{
public:
    QString name() const override;
    void create(const QSqlDatabase& db) const override;
    void fill(const QSqlDatabase& db, qint64 low, qint64 high) const override;
    // A contact comes with a given UID or a new one and takes its UID along when deleted; a
    // restore from before UIDs gives each contact still in the book the UID it has there.
    void follow(const QSqlDatabase& db, const ContactChange& change) const override;
};

// A UID no contact has had.
QString newContactUid();

// The contact's UID; empty text when the contact has none.
QString contactUid(const QSqlDatabase& db, qint64 friendId);

// The contact that has the UID.
std::optional<qint64> contactWithUid(const QSqlDatabase& db, const QString& uid);

} // namespace store
