#include "DataModule.h"

#include "DbAccess.h"
#include "PasswordHash.h"
#include "StoreError.h"

#include <vector>

using store::Statement;

namespace {

struct StoredPassword
{
    qint64 row = 0;
    QString text;
};

std::vector<StoredPassword> storedPasswords(const QSqlDatabase& db, const QString& name)
{
    Statement query(db, QStringLiteral("SELECT rowid, 用户密码 FROM 用户表 WHERE 用户名 = ?"));
    query.bind(name).exec();
    std::vector<StoredPassword> rows;
    while (query.next())
        rows.push_back({query.value(0).toLongLong(), query.value(1).toString()});
    return rows;
}

// Rewrites an unsalted digest in the salted form. The statement changes the row only while
// it still holds the digest just checked, so a change made meanwhile by another copy of the
// program is kept.
void replaceOldDigest(const QSqlDatabase& db, const StoredPassword& old, const QString& password)
{
    Statement update(
        db, QStringLiteral("UPDATE 用户表 SET 用户密码 = ? WHERE rowid = ? AND 用户密码 = ?"));
    update.bind(hashPassword(password)).bind(old.row).bind(old.text).exec();
}

} // namespace

bool TDM::CheckUser(const QString& name, const QString& password)
{
    for (const StoredPassword& stored : storedPasswords(db(), name)) {
        switch (checkPassword(password, stored.text)) {
        case PasswordCheck::Right:
            return true;
        case PasswordCheck::RightInOldForm:
            replaceOldDigest(db(), stored, password);
            return true;
        case PasswordCheck::Wrong:
            break;
        }
    }
    return false;
}

bool TDM::ModifyUser(const QString& currentName, const QString& newName, const QString& newPassword)
{
    try {
        Statement update(
            db(), QStringLiteral("UPDATE 用户表 SET 用户名 = ?, 用户密码 = ? WHERE 用户名 = ?"));
        update.bind(newName).bind(hashPassword(newPassword)).bind(currentName).exec();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("修改失败，原因："), error.message());
        return false;
    }
}
