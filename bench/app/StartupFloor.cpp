// The floor of the start-up bench: the least a Qt WebEngine program does to show a page
// file. One application, one view of the size of the login window, one load of the file
// given as the only argument; no database, settings, page scripts or web channel.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_floor <page file>\n");
        return 2;
    }
    QWebEngineView view;
    view.resize(788, 550);
    view.show();
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
