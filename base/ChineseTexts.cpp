#include "ChineseTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <cstdlib>

void installChineseTranslations()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Dates and sizes that Qt writes by the locale, as in the file dialog's columns.
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalog : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QLatin1String(catalog), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

void processToolCommandLine(QCommandLineParser& parser, const QStringList& arguments)
{
    // Qt's own help option also offers --help-all, whose text Qt leaves untranslated, for Qt
    // options a tool without windows does not have.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助。"));
    parser.addOption(help);
    if (!parser.parse(arguments)) {
        QTextStream(stderr) << QCoreApplication::applicationName() << QStringLiteral("：")
                            << parser.errorText() << QStringLiteral("（--help 看用法）") << '\n';
        std::exit(2);
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << parser.helpText();
        std::exit(0);
    }
}
