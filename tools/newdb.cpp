// qinghe-newdb [path]: makes the address book's database with its first user.
// The user comes from QINGHE_USER and QINGHE_PASSWORD; the defaults are printed when used.

#include "DbAccess.h"
#include "StoreError.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const QString kDefaultUser = QStringLiteral("admin");
const QString kDefaultPassword = QStringLiteral("admin");

QString setting(const char* variable, const QString& fallback, const QString& what)
{
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    QTextStream(stdout) << QStringLiteral("%1 未设置，使用默认%2：%3\n").arg(
        QString::fromLatin1(variable), what, fallback);
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString path = args.size() > 1
                             ? args[1]
                             : QCoreApplication::applicationDirPath() + QStringLiteral("/数据/ZeDeriza.mdb");
    const QString user = setting("QINGHE_USER", kDefaultUser, QStringLiteral("用户名"));
    const QString password = setting("QINGHE_PASSWORD", kDefaultPassword, QStringLiteral("密码"));
    try {
        store::createDatabaseFile(path, user, password);
    } catch (const StoreError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    QTextStream(stdout) << QStringLiteral("已建立数据库：%1\n").arg(path);
    return 0;
}
