#pragma once

#include <QStringList>

class QCommandLineParser;

// Qt's own Chinese translations (Debian: qt6-translations-l10n) and the Chinese locale for what
// Qt writes by it, whatever the system's locale: the program speaks Chinese only, so its
// standard dialogs, buttons and command-line texts do too. A missing translation file leaves
// Qt's English texts.
void installChineseTranslations();

// Parses the tool's command line with a -h/--help option of our own words. Prints the help
// and ends the process with 0 when asked for it, or prints the error and ends it with 2.
void processToolCommandLine(QCommandLineParser& parser, const QStringList& arguments);
