#include "DataModule.h"
#include "ErrorDisplay.h"
#include "FirstStartDialog.h"
#include "OpenProgress.h"
#include "ProgramLook.h"
#include "ProgramStore.h"
#include "RuntimeLayout.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    applyProgramLook();
    // No display name: Qt would append it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    // Lets the desktop match the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.qinghe.addressbook"));

    const RuntimeLayout layout;
    // Settings are written as the program goes; their folder must be there for the first write.
    QDir().mkpath(QFileInfo(layout.settingsFile()).path());
    // Only a missing file starts a new book: one that is there but will not open is reported
    // below and never touched.
    if (!QFileInfo::exists(layout.databaseFile())) {
        FirstStartDialog firstStart(layout.databaseFile());
        if (firstStart.exec() != QDialog::Accepted)
            return 0;
    }

    guarded([&layout] {
        TForm1 form;
        form.show();

        TDM dataModule(layout.databaseFile());
        DM = &dataModule;
        useProgramSettings(dataModule, layout.settingsFile());
        OpenProgress progress(&form);
        dataModule.setOpenProgress(
            [&progress](qint64 done, qint64 total) { progress.step(done, total); });
        // A database that cannot be opened is shown; the program goes on without it.
        guarded([&dataModule] { dataModule.open(); });
        dataModule.setOpenProgress({});

        QApplication::exec();
        DM = nullptr;
    });
    return 0;
}
