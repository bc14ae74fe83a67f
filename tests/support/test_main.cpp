#include "Codepage.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every main window a test builds loads its login page at once: give it the built skin and
// command file, as an installed program has them, so no warning box waits for a person.
void useBuiltRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("QINGHE_RUNTIME_DIR");
    if (runtime.isEmpty())
        return;
    QFile config(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"));
    if (config.open(QIODevice::WriteOnly))
        config.write(toCodepage(QStringLiteral("[界面]\n当前=%1/界面资源/淡蓝素洁(默认)/\n").arg(runtime)));
    QDir::setCurrent(runtime);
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
