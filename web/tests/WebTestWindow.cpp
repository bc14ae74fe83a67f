/*
 * Keeps one shown browser window for the whole test run and turns its asynchronous page work into
 * plain calls. get() builds the window on first use, and a global test environment destroys it at
 * the end of the run. click() and doubleClick() ask the page through centre() and eval() where an
 * element is, then send mouse events there. load() and waitForEarlierEvents() run the event loop
 * until a handler sets a local flag.
 */
#include "WebTestWindow.h"

#include "CommandFile.h"
#include "DoubleClick.h"
#include "KuEventHandle.h"
#include "RuntimeLayout.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

std::unique_ptr<WebTestWindow> shared;

// Ends the window while the application still exists.
class WindowEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { shared.reset(); }
};

// Registering in a static initialiser puts the environment in place before main() runs the tests;
// googletest takes ownership of the object, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

} // namespace

WebTestWindow::WebTestWindow() : browser(&view), web(&browser, nullptr)
{
    MsgBox::setAnswerer([this](const MsgBox::Shown& box) {
        boxes.push_back(box);
        return MsgBox::Answer::Ok;
    });
    view.resize(800, 500);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        ADD_FAILURE() << "browser window not exposed";
    QApplication::setActiveWindow(&view);
}

WebTestWindow& WebTestWindow::get()
{
    if (!shared)
        shared = std::make_unique<WebTestWindow>();
    return *shared;
}

QString WebTestWindow::commandFilePath()
{
    return RuntimeLayout().resourceFolders().constFirst() + u'/' + kCommandFileName;
}

QString WebTestWindow::fixturePath(const QString& fixture)
{
    return QStringLiteral(QINGHE_WEB_FIXTURES "/") + fixture;
}

void WebTestWindow::load(const QString& fixture)
{
    bool complete = false;
    browser.OnDocumentComplete = [&complete] { complete = true; };
    browser.Navigate(fixturePath(fixture));
    const bool loaded = waitUntil([&complete] { return complete; }, 20000);
    // The handler refers to the local flag, so it has to go before the assertion below can leave
    // the function on a timeout.
    browser.OnDocumentComplete = nullptr;
    ASSERT_TRUE(loaded) << fixture.toStdString();
}

void WebTestWindow::useCommandFile(const QByteArray& bytes)
{
    QFile file(commandFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void WebTestWindow::useFixtureCommandFile()
{
    QFile fixture(fixturePath(QStringLiteral("WebControllCmd.txt")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    useCommandFile(fixture.readAll());
}

QVariant WebTestWindow::eval(const QString& script)
{
    return browser.evaluate(script).value_or(QVariant());
}

std::optional<QPoint> WebTestWindow::centre(const QString& id)
{
    // For a missing id the script throws and the list comes back empty, which becomes nullopt. A
    // box at x 10 with width 40 gives x 30.
    const QVariantList centre =
        eval(QStringLiteral("(function(){var r=document.getElementById('%1')"
                            ".getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2];})()")
                 .arg(id))
            .toList();
    if (centre.size() != 2)
        return std::nullopt;
    return QPoint(centre[0].toInt(), centre[1].toInt());
}

void WebTestWindow::click(const QString& id)
{
    const std::optional<QPoint> at = centre(id);
    ASSERT_TRUE(at) << id.toStdString();
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, *at);
}

void WebTestWindow::doubleClick(const QString& id)
{
    const std::optional<QPoint> at = centre(id);
    ASSERT_TRUE(at) << id.toStdString();
    ::doubleClick(view.focusProxy(), *at);
}

void WebTestWindow::pressKey(Qt::Key key)
{
    QTest::keyClick(view.focusProxy(), key);
}

QString WebTestWindow::activeElementId()
{
    return eval(QStringLiteral("document.activeElement ? document.activeElement.id : ''"))
        .toString();
}

void WebTestWindow::waitForEarlierEvents()
{
    bool reached = false;
    const KU_EVENT_HANDLE::TKuEventHandle probe(nullptr,
                                                [&reached](TAppWindow*) { reached = true; });
    // The probe element is created once per page and sits fixed in the bottom right corner above
    // the page content, so the click lands on it. The sink is new on each call and has to be
    // attached each time.
    eval(QStringLiteral("if (!document.getElementById('KU_TestProbe')) {"
                        "var p = document.createElement('span'); p.id = 'KU_TestProbe';"
                        "p.style = 'position:fixed;right:0;bottom:0;width:8px;height:8px;"
                        "z-index:2147483647'; document.body.appendChild(p); }"));
    ASSERT_TRUE(
        browser.attachEvent(QStringLiteral("KU_TestProbe"), TPageEvent::Click, probe.number()));
    click(QStringLiteral("KU_TestProbe"));
    ASSERT_TRUE(waitUntil([&reached] { return reached; }, 10000));
}

void WebTestWindow::reset()
{
    // Handlers set by a test often refer to its local variables, so they must not survive into the
    // next test.
    browser.OnBeforeNavigate2 = nullptr;
    browser.OnDocumentComplete = nullptr;
    browser.OnDownloadComplete = nullptr;
    browser.OnProgressChange = nullptr;
    boxes.clear();
}
