#include "DataModule.h"
#include "ErrorDisplay.h"
#include "MessageBoxes.h"
#include "OpenProgress.h"
#include "Unit1.h"

#include <QApplication>

#include <memory>

namespace {

void showStoreFailure(const QString& caption, const QString& text)
{
    MsgBox::show(nullptr, text, caption, MsgBox::Icon::Error);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    QApplication::setApplicationDisplayName(QStringLiteral("青禾通讯录"));

    guarded([] {
        TForm1 form;
        form.show();

        TDM dataModule;
        DM = &dataModule;
        dataModule.setReporter(showStoreFailure);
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
