#include "DataModule.h"
#include "ErrorDisplay.h"
#include "MessageBoxes.h"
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
    // No display name: Qt would append it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("qinghe"));

    guarded([] {
        TForm1 form;
        form.show();

        TDM dataModule;
        DM = &dataModule;
        dataModule.setReporter(showStoreFailure);
        // A database that cannot be opened is shown; the program goes on without it.
        guarded([&dataModule] { dataModule.open(); });

        QApplication::exec();
        DM = nullptr;
    });
    return 0;
}
