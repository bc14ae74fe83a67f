// qinghe-newdb [--starter] [path]: makes the address book's database with its first user,
// where the program looks for it unless a path is given. --starter adds the common fields and
// categories the first-start dialog offers, and the settings such a book starts with (in the
// settings file that goes with the book, when it has one). The user comes from QINGHE_USER and
// QINGHE_PASSWORD; the defaults are printed when used.

#include "ChineseTexts.h"
#include "IniFile.h"
#include "NewAddressBook.h"
#include "RuntimeLayout.h"
#include "StarterSettings.h"
#include "StoreError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

const QString kDefaultUser = QStringLiteral("admin");
const QString kDefaultPassword = QStringLiteral("admin");

QString setting(const char* variable, const QString& fallback, const QString& what)
{
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    QTextStream(stdout) << QStringLiteral("%1 未设置，使用默认%2：%3\n")
                               .arg(QString::fromLatin1(variable), what, fallback);
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    installChineseTranslations();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("建立青禾通讯录的数据库和它的第一个用户。"));
    const QCommandLineOption starterOption(
        QStringLiteral("starter"),
        QStringLiteral("加入常用字段和分类，同首次启动时的“使用常用字段”。"));
    parser.addOption(starterOption);
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("数据库文件；省略时用程序查找数据库的位置。"),
                                 QStringLiteral("[path]"));
    processToolCommandLine(parser, QCoreApplication::arguments());
    const bool starter = parser.isSet(starterOption);
    const QString path = parser.positionalArguments().value(0, RuntimeLayout().databaseFile());
    const QString user = setting("QINGHE_USER", kDefaultUser, QStringLiteral("用户名"));
    const QString password = setting("QINGHE_PASSWORD", kDefaultPassword, QStringLiteral("密码"));
    try {
        store::createAddressBook(path, user, password,
                                 starter ? store::StarterContent::CommonFields
                                         : store::StarterContent::None);
    } catch (const StoreError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    QTextStream(stdout) << QStringLiteral("已建立数据库：%1\n").arg(path);
    if (!starter)
        return 0;
    try {
        const QString settingsFile = writeStarterSettings(path);
        if (!settingsFile.isEmpty())
            QTextStream(stdout) << QStringLiteral("已写入常用的设置：%1\n").arg(settingsFile);
    } catch (const IniWriteError& error) {
        QTextStream(stderr) << QStringLiteral("无法写入常用的设置：%1\n")
                                   .arg(QString::fromStdString(error.what()));
        return 1;
    }
    return 0;
}
