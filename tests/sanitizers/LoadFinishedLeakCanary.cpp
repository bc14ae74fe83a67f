// Leaks one block inside a loadFinished slot on purpose. The engine calls such slots from its
// own code, so a suppression that names the engine's library would hide this leak and every
// leak in load handling, script callbacks and the context menu. The sanitizer run expects
// this program to fail with a leak report.
#include <QApplication>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

namespace {

[[gnu::noinline]] void loseOneBlock()
{
    volatile char* lost = new char[4096];
    lost[0] = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWebEngineView view;
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&](bool) {
        if (loaded)
            return;
        loaded = true;
        loseOneBlock();
        std::puts("one block lost in loadFinished");
        app.quit();
    });
    // A page that never loads must not hang the sanitizer run.
    QTimer::singleShot(120000, &app, [&] { app.exit(2); });
    view.setHtml(QStringLiteral("<p>canary</p>"));
    view.show();
    return app.exec();
}
