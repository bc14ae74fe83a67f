/*
 * Exercises the bridge and its browser against real pages: reading and writing inputs, the order
 * of navigation events, cancelling, errors in handlers, the time limit and keyboard focus. Apart
 * from the first test, which has no browser, the tests use the window w of the WebTest fixture and
 * usually load bridge.htm first. Calls on elements give their result at once, but page loads
 * finish through the event loop, so tests install handlers, start the action and then wait with
 * waitUntil. A successful navigation raises before, download and document, in that order, and
 * several tests count to three for that reason.
 */
#include "WebTestWindow.h"

#include "ApplicationEvents.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include <stdexcept>

using KUWEB::TKuWeb;

namespace {

// Collects the kinds of browser events, progress left out.
struct EventLog
{
    // Takes over three handler slots and replaces what was there, so a test that wants its own
    // handler must set it after making the log. The handlers hold this, so the log must stay in
    // place while events can arrive.
    explicit EventLog(TCppWebBrowser& browser)
    {
        browser.OnBeforeNavigate2 = [this](bool&) { kinds << QStringLiteral("before"); };
        browser.OnDownloadComplete = [this] { kinds << QStringLiteral("download"); };
        browser.OnDocumentComplete = [this] { kinds << QStringLiteral("document"); };
    }
    QStringList kinds;
};

QString currentFile(TCppWebBrowser& browser)
{
    return QUrl(browser.view()->url()).fileName();
}

} // namespace

TEST(BridgeWithoutBrowser, everyOperationFails)
{
    TKuWeb web(nullptr, nullptr);
    // Without a browser this must return quietly. The text read next gives E_NOTINIT, which
    // differs from the E_GETELEMENTTEXTFAIL of a loaded page that lacks the element.
    web.navigate(WebTestWindow::fixturePath(QStringLiteral("bridge.htm")));
    EXPECT_EQ(web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("E_NOTINIT"));
    EXPECT_FALSE(web.setElementText(QStringLiteral("KU_Name"), QStringLiteral("x")));
    EXPECT_FALSE(web.focusElement(QStringLiteral("KU_Name")));
    // False here means the flag could not be read; the same answer is given for an enabled input.
    EXPECT_FALSE(web.getElementDisabled(QStringLiteral("KU_Name")));
    EXPECT_FALSE(web.setElementEnabled(QStringLiteral("KU_Name"), false));
    EXPECT_FALSE(web.getElement(QStringLiteral("KU_Name")));
}

TEST_F(WebTest, elementsThatAreNotExactlyOneInputFail)
{
    w->load(QStringLiteral("bridge.htm"));
    struct Case
    {
        const char* id;
        bool focusable; // exists exactly once, so focusing it succeeds
    };
    // The first two ids break the "exactly one" rule; the other three exist once but are not
    // inputs. Text, disabled flag and getInputElement refuse all five, while focusElement and
    // getElement refuse just the first two.
    for (const Case& c : {Case{"KU_Missing", false}, Case{"KU_Twice", false}, Case{"KU_Cell", true},
                          Case{"KU_List", true}, Case{"KU_Area", true}}) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(w->web.getElementText(id), QStringLiteral("E_GETELEMENTTEXTFAIL"));
        EXPECT_FALSE(w->web.setElementText(id, QStringLiteral("x")));
        EXPECT_FALSE(w->web.getElementDisabled(id));
        EXPECT_FALSE(w->web.setElementEnabled(id, false));
        EXPECT_FALSE(w->web.getInputElement(id));
        EXPECT_EQ(w->web.focusElement(id), c.focusable);
        EXPECT_EQ(w->web.getElement(id).has_value(), c.focusable);
    }
    // An HTML document reports tag names in upper case.
    EXPECT_EQ(w->web.getElement(QStringLiteral("KU_Cell"))->tagName, QStringLiteral("TD"));
}

TEST_F(WebTest, inputValueDisabledFlagAndFocus)
{
    w->load(QStringLiteral("bridge.htm"));
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("初始"));
    // An input without text gives an empty string, not an error text, so callers can tell empty
    // from failed.
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Empty")), QString());
    // An input found by its name attribute counts as found by id.
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Named")), QStringLiteral("by name"));

    // Both kinds of quote and a backslash would end or alter a JavaScript literal if they were not
    // escaped. Reading the same text back proves that they and the Chinese characters survive the
    // trip into the page.
    EXPECT_TRUE(w->web.setElementText(QStringLiteral("KU_Name"), QStringLiteral("张三 \"'\\")));
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("张三 \"'\\"));

    EXPECT_TRUE(w->web.setElementEnabled(QStringLiteral("KU_Name"), false));
    EXPECT_TRUE(w->web.getElementDisabled(QStringLiteral("KU_Name")));
    EXPECT_TRUE(w->web.setElementEnabled(QStringLiteral("KU_Name"), true));
    EXPECT_FALSE(w->web.getElementDisabled(QStringLiteral("KU_Name")));

    EXPECT_TRUE(w->web.focusElement(QStringLiteral("KU_Second")));
    EXPECT_EQ(w->activeElementId(), QStringLiteral("KU_Second"));
}

TEST_F(WebTest, sameIdFindsTheElementOfTheNewPage)
{
    w->load(QStringLiteral("bridge.htm"));
    w->load(QStringLiteral("second.htm"));
    // KU_Name is in both pages and KU_Second can be read only in the first, so a new value for one
    // and a failure for the other show that nothing is remembered from the old page.
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("第二页"));
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Second")),
              QStringLiteral("E_GETELEMENTTEXTFAIL"));
}

TEST_F(WebTest, navigateRaisesBeforeNavigateInsideThenDownloadThenDocument)
{
    w->load(QStringLiteral("second.htm"));
    EventLog log(w->browser);
    w->browser.Navigate(WebTestWindow::fixturePath(QStringLiteral("bridge.htm")));
    // Checked before the event loop runs again: the before event is raised inside Navigate itself,
    // and the other two come later.
    EXPECT_EQ(log.kinds, QStringList{QStringLiteral("before")});
    ASSERT_TRUE(waitUntil([&] { return log.kinds.size() == 3; }, 20000));
    EXPECT_EQ(log.kinds, (QStringList{QStringLiteral("before"), QStringLiteral("download"),
                                      QStringLiteral("document")}));
}

TEST_F(WebTest, refreshRaisesDownloadCompleteOnlyAndReloadsTheFile)
{
    w->load(QStringLiteral("bridge.htm"));
    // Marks the loaded document. The file's own value returning at the end shows that the page was
    // really loaded again.
    w->web.setElementText(QStringLiteral("KU_Name"), QStringLiteral("changed"));
    bool progressed = false;
    w->browser.OnProgressChange = [&] { progressed = true; };
    EventLog log(w->browser);
    w->browser.Refresh();
    ASSERT_TRUE(waitUntil([&] { return !log.kinds.isEmpty(); }, 20000));
    // Gives a wrongly raised before or document event time to arrive, so the list compared next is
    // final.
    w->waitForEarlierEvents();
    EXPECT_EQ(log.kinds, QStringList{QStringLiteral("download")});
    EXPECT_TRUE(progressed);
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("初始"));
}

TEST_F(WebTest, cancelledNavigateNeverLoads)
{
    w->load(QStringLiteral("bridge.htm"));
    EventLog log(w->browser);
    // Replaces the log's own before handler, so the empty list checked below means that neither
    // download nor document was raised.
    w->browser.OnBeforeNavigate2 = [](bool& cancel) { cancel = true; };
    w->browser.Navigate(WebTestWindow::fixturePath(QStringLiteral("second.htm")));
    EXPECT_FALSE(w->browser.isLoadPending());
    w->waitForEarlierEvents();
    EXPECT_TRUE(log.kinds.isEmpty());
    EXPECT_EQ(currentFile(w->browser), QStringLiteral("bridge.htm"));
}

// The login hand-over: the running handler replaces itself and navigates again; the new
// handler cancels that inner navigation and the outer one goes on.
TEST_F(WebTest, handlerReplacingItselfInsideNavigate)
{
    w->load(QStringLiteral("bridge.htm"));
    int innerCancelled = 0;
    w->browser.OnBeforeNavigate2 = [&](bool&) {
        // The handler assigns over itself while running and still uses its captures on the next
        // statement, so the browser must keep the running handler alive until it returns.
        w->browser.OnBeforeNavigate2 = [&](bool& cancel) {
            cancel = true;
            ++innerCancelled;
        };
        w->browser.Navigate(WebTestWindow::fixturePath(QStringLiteral("bridge.htm")));
    };
    bool complete = false;
    w->browser.OnDocumentComplete = [&] { complete = true; };
    w->browser.Navigate(WebTestWindow::fixturePath(QStringLiteral("second.htm")));
    ASSERT_TRUE(waitUntil([&] { return complete; }, 20000));
    // A count of 1 also shows that the outer navigation is not put to the new handler: that would
    // make it 2 and cancel the load of second.htm.
    EXPECT_EQ(innerCancelled, 1);
    EXPECT_EQ(currentFile(w->browser), QStringLiteral("second.htm"));
}

TEST_F(WebTest, missingPageFileStillEndsWithDocumentComplete)
{
    EventLog log(w->browser);
    w->browser.Navigate(WebTestWindow::fixturePath(QStringLiteral("nowhere.htm")));
    // A file that does not exist raises the same three events as a good one, so code waiting for
    // the document event goes on.
    ASSERT_TRUE(waitUntil([&] { return log.kinds.size() == 3; }, 20000));
    EXPECT_EQ(log.kinds.last(), QStringLiteral("document"));
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")),
              QStringLiteral("E_GETELEMENTTEXTFAIL"));
}

TEST_F(WebTest, pageLinkCancelledByBeforeNavigateLeavesThePageInPlace)
{
    w->load(QStringLiteral("bridge.htm"));
    // This text exists only in the loaded document. If the cancelled link had reloaded the page,
    // the file's own value would be back.
    w->web.setElementText(QStringLiteral("KU_Name"), QStringLiteral("still here"));
    int asked = 0;
    w->browser.OnBeforeNavigate2 = [&](bool& cancel) {
        ++asked;
        cancel = true;
    };
    w->click(QStringLiteral("KU_Link"));
    // The link's request comes from the page through the event loop, so the handler has not
    // necessarily run when click returns.
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }, 10000));
    EXPECT_FALSE(w->browser.isLoadPending());
    EXPECT_EQ(currentFile(w->browser), QStringLiteral("bridge.htm"));
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("still here"));

    // Not cancelled, the same link loads its page as a navigation.
    EventLog log(w->browser);
    // The new log has replaced the cancelling handler, so this click goes through.
    w->click(QStringLiteral("KU_Link"));
    ASSERT_TRUE(waitUntil([&] { return log.kinds.size() == 3; }, 20000))
        << log.kinds.join(u',').toStdString() << " " << currentFile(w->browser).toStdString();
    EXPECT_EQ(currentFile(w->browser), QStringLiteral("second.htm"));
}

TEST_F(WebTest, pageNavigationDuringADocumentCallIsDroppedWithoutHandler)
{
    w->load(QStringLiteral("bridge.htm"));
    int asked = 0;
    w->browser.OnBeforeNavigate2 = [&](bool&) { ++asked; };
    // The page keeps the call waiting until its navigation request has been decided.
    w->browser.execScript(QStringLiteral(
        "location.href = 'second.htm'; var t = Date.now(); while (Date.now() - t < 500) {}"));
    w->waitForEarlierEvents();
    // The request arrives while execScript still waits for its answer. It is refused without
    // asking the handler, and the current page stays.
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(w->browser.isLoadPending());
    EXPECT_EQ(currentFile(w->browser), QStringLiteral("bridge.htm"));
}

TEST_F(WebTest, errorOfAHandlerIsShownAndLaterEventsStillArrive)
{
    // The exception must be caught around the handler: the test expects its text in one message
    // box and the document event afterwards.
    w->browser.OnDownloadComplete = [] { throw std::runtime_error("下载处理失败"); };
    bool complete = false;
    w->browser.OnDocumentComplete = [&] { complete = true; };
    w->browser.Navigate(WebTestWindow::fixturePath(QStringLiteral("bridge.htm")));
    ASSERT_TRUE(waitUntil([&] { return complete; }, 20000));
    // Stops the test here if the count is wrong, because front() needs an entry.
    ASSERT_EQ(w->boxes.size(), 1u);
    EXPECT_EQ(w->boxes.front().text, QStringLiteral("下载处理失败"));
}

TEST_F(WebTest, documentCallGivesUpAfterItsTimeLimit)
{
    w->load(QStringLiteral("bridge.htm"));
    // The limit of 300 runs out well before the 1500 ms loop in the script below, so that call
    // must report failure.
    w->browser.setTimeLimit(300);
    w->web.setElementText(QStringLiteral("KU_Name"), QStringLiteral("before"));
    EXPECT_FALSE(w->browser.execScript(
        QStringLiteral("var t = Date.now(); while (Date.now() - t < 1500) {}")));
    // The loop keeps the page busy for roughly another 1200 ms after the call gave up, and the
    // next read is answered only then. The larger limit leaves room for that.
    w->browser.setTimeLimit(8000);
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("before"));
}

TEST_F(WebTest, enterInAPageInputMovesToTheNextInput)
{
    TApplicationEvents events;
    events.OnMessage = translateEnterToTab;
    letEnterMoveFocus(&w->view);
    w->load(QStringLiteral("bridge.htm"));
    // The page counts the Enter keys it sees. Focus moving while the count stays 0 shows that the
    // key was translated before it reached the page, not handled by it.
    w->eval(QStringLiteral("window.enterKeys = 0; document.addEventListener('keydown', "
                           "function (e) { if (e.key === 'Enter') ++window.enterKeys; });"));
    ASSERT_TRUE(w->web.focusElement(QStringLiteral("KU_Name")));
    w->pressKey(Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return w->activeElementId() == QStringLiteral("KU_Second"); }, 5000));
    EXPECT_EQ(w->eval(QStringLiteral("window.enterKeys")).toInt(), 0);
}

TEST_F(WebTest, pageFileUnderAChineseSkinFolderLoads)
{
    const QString folder = QDir::current().filePath(QStringLiteral("界面资源/淡蓝素洁(默认)/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // QFile::copy does not overwrite, so a file left by an earlier run would make the copy fail.
    QFile::remove(folder + QStringLiteral("登录页.htm"));
    ASSERT_TRUE(QFile::copy(WebTestWindow::fixturePath(QStringLiteral("second.htm")),
                            folder + QStringLiteral("登录页.htm")));
    bool complete = false;
    w->browser.OnDocumentComplete = [&] { complete = true; };
    // The Chinese names and the parentheses in the folder have to survive the way from file path
    // to page address.
    w->web.navigate(folder + QStringLiteral("登录页.htm"));
    ASSERT_TRUE(waitUntil([&] { return complete; }, 20000));
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("第二页"));
}
