#pragma once

#include "CppWebBrowser.h"
#include "EventWait.h"
#include "KuWeb.h"
#include "MessageBoxes.h"
#include "QtPrinters.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// One shown browser window with its bridge for the whole test binary: the engine starts
// slowly. The bridge has no owner window: a main window brings its own page controller,
// whose wrappers would hold the command list. The test binary's folder is a portable
// program folder: the command file the tests write is the one the wrappers read.
class WebTestWindow
{
public:
    WebTestWindow();
    static WebTestWindow& get();

    QWebEngineView view;
    TCppWebBrowser browser;
    KUWEB::TKuWeb web;
    std::vector<MsgBox::Shown> boxes;

    // Loads a fixture page and waits for its document-complete.
    void load(const QString& fixture);
    static QString fixturePath(const QString& fixture);
    static QString commandFilePath();
    void useCommandFile(const QByteArray& bytes);
    void useFixtureCommandFile();

    QVariant eval(const QString& script);
    // The element's centre in the view; nullopt when there is no such element.
    std::optional<QPoint> centre(const QString& id);
    // A real mouse click at the element's centre, or a key press into the focused page.
    void click(const QString& id);
    // Two clicks inside the double-click time.
    void doubleClick(const QString& id);
    void pressKey(Qt::Key key);
    QString activeElementId();
    // Waits until every browser and page event raised so far has been handled: a probe
    // element's mouse click comes in behind them and is delivered after them.
    void waitForEarlierEvents();

    // Empties every browser handler and forgets the message boxes.
    void reset();
};

// Tests that use the shared window: each starts with no handlers and no boxes.
class WebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = &WebTestWindow::get();
        w->reset();
    }
    WebTestWindow* w = nullptr;
};
