#include "Codepage.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The test binary's folder is a portable program folder, so no test reads or writes the
// user's own files. Every main window a test builds loads its login page at once: give it
// the built skin and a copy of the command file, so no warning box waits for a person.
void useBuiltRuntimeFolder()
{
    const QString folder = QCoreApplication::applicationDirPath();
    QDir().mkpath(folder + QStringLiteral("/数据"));
    const QString runtime = qEnvironmentVariable("QINGHE_RUNTIME_DIR");
    if (runtime.isEmpty())
        return;
    QFile config(folder + QStringLiteral("/config.ini"));
    if (config.open(QIODevice::WriteOnly))
        config.write(toCodepage(QStringLiteral("[界面]\n当前=%1/界面资源/淡蓝素洁(默认)/\n").arg(runtime)));
    const QString commands = folder + QStringLiteral("/WebControllCmd.txt");
    QFile::remove(commands);
    QFile::copy(runtime + QStringLiteral("/WebControllCmd.txt"), commands);
}

} // namespace

// One QApplication for every test of a binary; the platform is offscreen unless a
// display is asked for explicitly.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    useBuiltRuntimeFolder();
    return RUN_ALL_TESTS();
}
