#include "DataModule.h"

#include "DbAccess.h"
#include "PasswordDigest.h"
#include "StoreError.h"

using store::Statement;

bool TDM::CheckUser(const QString& name, const QString& password)
{
    Statement query(db(), QStringLiteral("SELECT * FROM 用户表 WHERE 用户名 = ? AND 用户密码 = ?"));
    query.bind(name).bind(passwordDigest(password)).exec();
    return query.next();
}

bool TDM::ModifyUser(const QString& currentName, const QString& newName,
                     const QString& newPassword)
{
    try {
        Statement update(db(),
                         QStringLiteral("UPDATE 用户表 SET 用户名 = ?, 用户密码 = ? WHERE 用户名 = ?"));
        update.bind(newName).bind(passwordDigest(newPassword)).bind(currentName).exec();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("修改失败，原因："), error.message());
        return false;
    }
}
