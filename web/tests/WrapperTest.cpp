/*
 * Checks the command file parser on its own and then the element wrappers against real pages in
 * the shared browser window. A wrapper holds an element id and a bridge; many of its operations
 * run a script block from the command file, passing text in through the IN_PARAM element and back
 * through OUT_PARAM. The wrappers alive at one time share one command list, so the order in which
 * files are written and wrappers are made and ended decides which scripts run. Events arrive later
 * through the event loop: tests wait with waitUntil() for a call they expect, and use
 * waitForEarlierEvents() before claiming that none came.
 */
#include "Codepage.h"
#include "CommandFile.h"
#include "EventWait.h"
#include "RuntimeLayout.h"
#include "TKuWebControl.h"
#include "Unit1.h"
#include "WebTestWindow.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WEB_ELEMENT;

// A block opens at the first line that equals the tag in any case and closes at the next line that
// equals it exactly; without a closing line it runs to the end of the list. Asked for "[B]", the
// parser opens at "[b]" and stops at "[B]", giving b1. Asked for "[b]", it opens at the same line
// but finds no second "[b]", so the later tags become part of the script. Each line of the result
// ends in CR LF.
TEST(CommandFile, blocksByTag)
{
    const QStringList lines{
        QStringLiteral("outside"), QStringLiteral("[A]"),     QStringLiteral("a1"),
        QStringLiteral("a2"),      QStringLiteral("[A]"),     QStringLiteral("[b]"),
        QStringLiteral("b1"),      QStringLiteral("[B]"),     QStringLiteral("b2"),
        QStringLiteral("[Empty]"), QStringLiteral("[Empty]"), QStringLiteral("[Open]"),
        QStringLiteral("o1")};
    struct Case
    {
        const char* tag;
        const char* script;
    };
    for (const Case& c : {Case{"[A]", "a1\r\na2\r\n"},
                          // Opened by "[b]", closed only by the program's own spelling.
                          Case{"[B]", "b1\r\n"},
                          Case{"[b]", "b1\r\n[B]\r\nb2\r\n[Empty]\r\n"
                                      "[Empty]\r\n[Open]\r\no1\r\n"},
                          Case{"[Empty]", ""}, Case{"[Open]", "o1\r\n"}, Case{"[None]", ""}}) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(commandScript(lines, QString::fromUtf8(c.tag)), QString::fromUtf8(c.script));
    }
}

TEST(CommandFile, linesSplitAtLfWithCrDroppedInCodepage936)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cmd.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The second line ends in a bare LF and the third is only CR LF, so it must come out as an
    // empty entry. The final CR LF adds no fifth entry.
    file.write(toCodepage(QStringLiteral("[甲]\r\n第一行\n\r\n第三行\r\n")));
    // Closing flushes the buffered bytes; the reader opens the same path by itself and could
    // otherwise find the file short.
    file.close();
    EXPECT_EQ(readCommandLines(path),
              (QStringList{QStringLiteral("[甲]"), QStringLiteral("第一行"), QString(),
                           QStringLiteral("第三行")}));
    // A missing file gives no value at all, which callers can tell from a file without lines.
    EXPECT_FALSE(readCommandLines(dir.filePath(QStringLiteral("none.txt"))));
}

namespace {

// A fresh command file generation on the bridge page: every wrapper of a test ends
// before the next test writes its own file.
class WrapperTest : public WebTest
{
protected:
    // The command file has to be in place before the test makes its first wrapper, since that is
    // when the list is read.
    void SetUp() override
    {
        WebTest::SetUp();
        w->useFixtureCommandFile();
        w->load(QStringLiteral("bridge.htm"));
    }

    template <typename T> TOwned<T> make(const char* id)
    {
        return create<T>(QString::fromLatin1(id), &w->web);
    }

    // Reads the cell straight from the page with zero-based indexes, so a check of a table write
    // does not depend on the command file or on the wrapper under test.
    QString cellText(int row, int col)
    {
        return w
            ->eval(QStringLiteral("document.getElementById('KU_Table').rows[%1].cells[%2]"
                                  ".textContent")
                       .arg(row)
                       .arg(col))
            .toString();
    }
};

// Copies the input parameter to the output parameter. Passed to execCommand() directly, it tests
// the transport of text without any block of the command file.
const QString kEcho = QStringLiteral(
    "document.getElementById('OUT_PARAM').value = document.getElementById('IN_PARAM').value;");

// Counts calls and remembers the sender.
struct Recorder
{
    int calls = 0;
    TAppWindow* sender = nullptr;
    // The returned handler points back at this recorder, so the recorder must neither move nor end
    // while an event can still be delivered to it.
    TWebNotifyHandler handler()
    {
        return [this](TAppWindow* from) {
            ++calls;
            sender = from;
        };
    }
};

} // namespace

TEST_F(WrapperTest, selectListOperations)
{
    // The page starts with three options. appendItem() splits its text at the comma, so "丁,戊" adds
    // two, at indexes 3 and 4, and the count becomes 5.
    auto list = make<TWebComboBox>("KU_List");
    list->appendItem(QStringLiteral("丁,戊"));
    EXPECT_EQ(list->getCount(), 5);
    EXPECT_EQ(list->getItemText(4), QStringLiteral("戊"));
    list->setSelectedIndex(3);
    EXPECT_EQ(list->getSelectedIndex(), 3);
    EXPECT_EQ(list->getSelectedText(), QStringLiteral("丁"));
    // Setting the selected text renames the selected option; it does not look for an option with
    // that text. Option 3 is selected, so 丁 turns into 改 there.
    list->setSelectedText(QStringLiteral("改"));
    EXPECT_EQ(list->getItemText(3), QStringLiteral("改"));
    // With five options the valid indexes are 0 to 4. One past the end and a negative index both
    // give the failure text instead of an empty string, which could be a real item.
    EXPECT_EQ(list->getItemText(5), E_GETSELECTEDFAILED);
    EXPECT_EQ(list->getItemText(-1), E_GETSELECTEDFAILED);
    list->appendItem(QStringLiteral("  空  格  ")); // the blanks are part of the name
    EXPECT_EQ(list->getItemText(5), QStringLiteral("  空  格  "));
    list->setCount(0);
    EXPECT_EQ(list->getCount(), 0);
    EXPECT_EQ(list->getSelectedIndex(), -1);
    EXPECT_EQ(list->getSelectedText(), E_GETSELECTEDFAILED);

    auto nothingSelected = make<TWebComboBox>("KU_Multi");
    EXPECT_EQ(nothingSelected->getSelectedText(), E_GETSELECTEDFAILED);
}

TEST_F(WrapperTest, selectListFailuresOnMissingDuplicatedOrOtherElements)
{
    // An id that is absent, one that occurs twice and one that belongs to another kind of element
    // must all fail alike: numbers as -1, texts as the failure constant.
    for (const char* id : {"KU_Missing", "KU_Twice", "KU_Name"}) {
        SCOPED_TRACE(id);
        auto list = make<TWebComboBox>(id);
        EXPECT_EQ(list->getCount(), -1);
        EXPECT_EQ(list->getSelectedIndex(), -1);
        EXPECT_EQ(list->getItemText(0), E_GETSELECTEDFAILED);
        EXPECT_EQ(list->getSelectedText(), E_GETSELECTEDFAILED);
        // The setters have no result to check. They must return without effect, and the text of
        // KU_Name is compared after the loop to show that a list write did not change it.
        list->setCount(0);
        list->setSelectedIndex(0);
        list->setItemText(0, QStringLiteral("x"));
    }
    EXPECT_EQ(w->web.getElementText(QStringLiteral("KU_Name")), QStringLiteral("初始"));
}

TEST_F(WrapperTest, tableCommands)
{
    auto table = make<TWebTable>("KU_Table");
    // Two rows added in one call give 4, the same result as two single appends in
    // aReadRightAfterWritesSeesThem.
    EXPECT_EQ(table->append_row(2), 4);
    // Unlike a list item, a cell text is not split: inner, doubled and trailing commas have to
    // stay.
    table->setCellText(3, 0, QStringLiteral("甲,乙,,丙,"));
    EXPECT_EQ(cellText(3, 0), QStringLiteral("甲,乙,,丙,"));
    EXPECT_EQ(table->getCellHTMLText(0, 0), QStringLiteral("cell"));

    // The command file has no "[setCellHTMLText]" block.
    table->setCellHTMLText(0, 1, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(table->getCellHTMLText(0, 1), QString());

    table->refresh();
    EXPECT_EQ(w->eval(QStringLiteral(
                          "document.getElementById('KU_Table').getAttribute('data-refreshed')"))
                  .toString(),
              QStringLiteral("yes"));
}

TEST_F(WrapperTest, commandsOnPagesWithoutInOrOutParam)
{
    w->load(QStringLiteral("noparams.htm"));
    {
        // The inner scope ends these wrappers before the next page is loaded, so that page is
        // tested with a fresh one.
        auto table = make<TWebTable>("KU_Table");
        auto list = make<TWebComboBox>("KU_List");
        EXPECT_EQ(table->getCellHTMLText(0, 0), QStringLiteral("-1"));
        EXPECT_EQ(table->append_row(1), -1);
        list->appendItem(QStringLiteral("x"));
        EXPECT_EQ(list->getCount(), 1);
        // A command that cannot run leaves the caller's result as it was, so a caller has to set a
        // default before the call.
        QString result = QStringLiteral("kept");
        table->execCommand(kEcho, QStringLiteral("in"), result);
        EXPECT_EQ(result, QStringLiteral("kept"));
    }
    w->load(QStringLiteral("noout.htm"));
    auto table = make<TWebTable>("KU_Table");
    // Without the output element the text command returns the element read error, where the page
    // before gave "-1". The numeric append_row() reports -1 in both cases.
    EXPECT_EQ(table->getCellHTMLText(0, 0), QStringLiteral("E_GETELEMENTTEXTFAIL"));
    EXPECT_EQ(table->append_row(1), -1);
}

TEST_F(WrapperTest, commandsWithoutBrowser)
{
    // A bridge may exist without a browser. Reads then give their error values, and attaching a
    // handler or refreshing must simply return; the last two calls pass if they do not crash.
    KUWEB::TKuWeb web(nullptr, nullptr);
    auto table = create<TWebTable>(QStringLiteral("KU_Table"), &web);
    auto list = create<TWebComboBox>(QStringLiteral("KU_List"), &web);
    EXPECT_EQ(table->getText(), QStringLiteral("E_NOTINIT"));
    EXPECT_EQ(table->append_row(1), -1);
    EXPECT_EQ(table->getCellHTMLText(0, 0), QStringLiteral("-1"));
    EXPECT_EQ(list->getCount(), -1);
    EXPECT_EQ(list->getItemText(0), E_GETSELECTEDFAILED);
    Recorder click;
    table->setOnClick(click.handler());
    table->refresh();
}

TEST_F(WrapperTest, textsPassThroughInParamAndBackUnchanged)
{
    auto edit = make<TWebEdit>("IN_PARAM");
    // The texts hold characters with a meaning in script or HTML source: quotes, backslashes, line
    // breaks of all three kinds, a closing script tag, template syntax and the separators U+2028
    // and U+2029. The empty text is a valid value too.
    for (const QString& text :
         {QStringLiteral("\"双\" and 'single'"), QStringLiteral("back\\slash \\n \\\""),
          QStringLiteral("line\nbreak\r\nand\rreturn"),
          QStringLiteral("</script><script>x()</script>"), QStringLiteral("青禾通讯录，逗号,在此"),
          QStringLiteral("${x} `tpl` \u2028\u2029 \t"), QString()}) {
        QString result;
        edit->execCommand(kEcho, text, result);
        EXPECT_EQ(result, text);
    }
}

TEST_F(WrapperTest, commandFileBlockVariants)
{
    // The script adds a fixed option whatever text is passed in, so the count alone shows whether
    // the block ran: 3 when it did not, 4 when it did.
    const QString adds =
        QStringLiteral("var p = document.getElementById('IN_PARAM').value;\r\n"
                       "document.getElementById('KU_List').add(new Option('added'));\r\n");
    struct Case
    {
        const char* name;
        QString file;
        int count;
    };
    // In the empty block the script stands after the closing tag and is therefore outside. The
    // upper-case tag opens the block, since opening ignores case, and the missing closing line
    // lets it run to the end of the file.
    const Case cases[] = {
        {"no block", QStringLiteral("[other]\r\n") + adds + QStringLiteral("[other]\r\n"), 3},
        {"empty block", QStringLiteral("[appendItem]\r\n[appendItem]\r\n") + adds, 3},
        {"tag in other case", QStringLiteral("[APPENDITEM]\r\n") + adds, 4},
        {"empty file", QString(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading the page again brings the list back to three options. The wrapper of the
        // previous round has ended by now, so the one made below reads the file just written.
        w->load(QStringLiteral("bridge.htm"));
        w->useCommandFile(toCodepage(c.file));
        auto list = make<TWebComboBox>("KU_List");
        list->appendItem(QStringLiteral("x"));
        EXPECT_EQ(list->getCount(), c.count);
    }
}

TEST_F(WrapperTest, commandListIsReadAgainAfterTheLastWrapperGoes)
{
    const auto fileAdding = [](const char* item) {
        return toCodepage(QStringLiteral("[appendItem]\r\ndocument.getElementById('KU_List')"
                                         ".add(new Option('%1'));\r\n")
                              .arg(QString::fromLatin1(item)));
    };
    // The first wrapper reads the list with "first". The file then changes, but the second wrapper
    // shares the list already read, so its append adds "first" at index 3.
    w->useCommandFile(fileAdding("first"));
    auto early = make<TWebComboBox>("KU_List");
    w->useCommandFile(fileAdding("second"));
    auto sameGeneration = make<TWebComboBox>("KU_List");
    sameGeneration->appendItem(QString());
    EXPECT_EQ(sameGeneration->getItemText(3), QStringLiteral("first"));

    // Both wrappers have to go: the list is kept as long as one of them lives. Only then does the
    // next wrapper read "second", which lands at index 4 because the page was not reloaded.
    early.reset();
    sameGeneration.reset();
    auto next = make<TWebComboBox>("KU_List");
    next->appendItem(QString());
    EXPECT_EQ(next->getItemText(4), QStringLiteral("second"));
}

TEST_F(WrapperTest, missingCommandFileIsReportedEachTimeTheListIsRead)
{
    QFile::remove(WebTestWindow::commandFilePath());
    auto first = make<TWebComboBox>("KU_List");
    auto second = make<TWebEdit>("KU_Name");
    // Two wrappers but one box: the failed read counts for all wrappers alive at the time, and the
    // second one does not try again.
    ASSERT_EQ(w->boxes.size(), 1u);
    EXPECT_EQ(w->boxes.front().caption, QStringLiteral("警告"));
    EXPECT_TRUE(w->boxes.front().text.contains(QStringLiteral("WebControllCmd.txt")));
    EXPECT_TRUE(w->boxes.front().text.contains(RuntimeLayout().resourceFolders().constFirst()))
        << w->boxes.front().text.toStdString();
    // Without a list there is no script to run, so the append does nothing and the page keeps its
    // three options.
    first->appendItem(QStringLiteral("x"));
    EXPECT_EQ(first->getCount(), 3);

    // Ending both wrappers makes the next one read again, which reports the missing file a second
    // time.
    first.reset();
    second.reset();
    auto again = make<TWebEdit>("KU_Name");
    EXPECT_EQ(w->boxes.size(), 2u);
}

TEST_F(WrapperTest, wrapperMadeBeforeItsPageWorksAfterDocumentComplete)
{
    w->load(QStringLiteral("noparams.htm"));
    auto name = make<TWebEdit>("KU_Name");
    EXPECT_EQ(name->getText(), QStringLiteral("E_GETELEMENTTEXTFAIL"));
    QString seen;
    // The wrapper looks its element up at each call, so one made on the earlier page finds the
    // element of the new page. The read happens inside the handler to show that the page is ready
    // by then.
    w->browser.OnDocumentComplete = [&] { seen = name->getText(); };
    w->browser.Navigate(WebTestWindow::fixturePath(QStringLiteral("bridge.htm")));
    // An error text would end this wait as well; the comparison below tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }, 20000));
    EXPECT_EQ(seen, QStringLiteral("初始"));
}

TEST_F(WrapperTest, clickHandlerOnMissingElementIsAttachedByALaterRefresh)
{
    w->load(QStringLiteral("noparams.htm"));
    auto button = make<TElement>("KU_Button");
    Recorder click;
    button->setOnClick(click.handler());
    // Loading a page that has the element does not attach the remembered handler by itself. The
    // click therefore goes nowhere, and the probe shows that it was not merely late.
    w->load(QStringLiteral("bridge.htm"));
    w->click(QStringLiteral("KU_Button"));
    w->waitForEarlierEvents();
    EXPECT_EQ(click.calls, 0);

    button->refresh();
    w->click(QStringLiteral("KU_Button"));
    ASSERT_TRUE(waitUntil([&] { return click.calls == 1; }, 5000));
}

TEST_F(WrapperTest, everyEventKindReachesItsHandlerWithTheMainWindowAsSender)
{
    // The second bridge drives the same browser but names the form as its owner, and that is the
    // sender the handlers receive. The form is declared first so that it outlives the bridge and
    // the wrappers.
    TForm1 form;
    KUWEB::TKuWeb web(&w->browser, &form);
    auto button = create<TElement>(QStringLiteral("KU_Button"), &web);
    auto name = create<TWebEdit>(QStringLiteral("KU_Name"), &web);
    auto list = create<TWebComboBox>(QStringLiteral("KU_List"), &web);
    Recorder click;
    Recorder key;
    Recorder change;
    button->setOnClick(click.handler());
    name->setOnKeyPress(key.handler());
    list->setOnChange(change.handler());

    // One at a time: a click still on its way would take the focus back.
    w->click(QStringLiteral("KU_Button"));
    ASSERT_TRUE(waitUntil([&] { return click.calls == 1; }, 5000));
    // Key presses go to the focused element, so the edit must have the focus before the key is
    // sent.
    ASSERT_TRUE(name->setFocus());
    w->pressKey(Qt::Key_B);
    ASSERT_TRUE(waitUntil([&] { return key.calls == 1; }, 5000));
    w->eval(
        QStringLiteral("document.getElementById('KU_List').dispatchEvent(new Event('change'))"));
    ASSERT_TRUE(waitUntil([&] { return change.calls == 1; }, 5000));
    EXPECT_EQ(click.sender, &form);
    EXPECT_EQ(key.sender, &form);
    EXPECT_EQ(change.sender, &form);
}

TEST_F(WrapperTest, eventsWaitForTheRunningHandlerAndThoseOfAReloadedPageAreDropped)
{
    auto button = make<TElement>("KU_Button");
    auto list = make<TWebComboBox>("KU_List");
    QStringList order;
    bool reloads = false;
    button->setOnClick([&](TAppWindow*) {
        order << QStringLiteral("click");
        // The change comes while the handler waits in a nested loop, as under a message box.
        w->eval(QStringLiteral("document.getElementById('KU_List').dispatchEvent(new Event('change'))"));
        // waitUntil() runs the event loop inside the handler. The change must arrive in the queue
        // there but not be delivered, or "change" would come before "click done".
        EXPECT_TRUE(waitUntil([&] { return w->browser.hasEventsWaiting(); }, 5000));
        order << QStringLiteral("click done");
        if (reloads)
            w->browser.Refresh();
    });
    list->setOnChange([&](TAppWindow*) { order << QStringLiteral("change"); });

    w->click(QStringLiteral("KU_Button"));
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("click"), QStringLiteral("click done"),
                                  QStringLiteral("change")}));

    // The second round repeats the click, but the handler now reloads the page while the change is
    // still queued. That change belongs to the old page and must be dropped, which leaves two
    // entries instead of three.
    order.clear();
    reloads = true;
    bool reloaded = false;
    w->browser.OnDownloadComplete = [&] { reloaded = true; };
    w->click(QStringLiteral("KU_Button"));
    ASSERT_TRUE(waitUntil([&] { return reloaded; }, 20000));
    w->waitForEarlierEvents();
    EXPECT_EQ(order, (QStringList{QStringLiteral("click"), QStringLiteral("click done")}));
}

TEST_F(WrapperTest, aDoubleClickClicksOnce)
{
    auto button = make<TElement>("KU_Button");
    Recorder click;
    button->setOnClick(click.handler());
    w->doubleClick(QStringLiteral("KU_Button"));
    w->waitForEarlierEvents();
    // The probe has passed by now, so a second call for the same double click would already be
    // counted. The single click that follows brings the total to 2, showing that later clicks
    // still get through.
    EXPECT_EQ(click.calls, 1);
    w->click(QStringLiteral("KU_Button"));
    ASSERT_TRUE(waitUntil([&] { return click.calls == 2; }, 5000));
}

TEST_F(WrapperTest, oneSinkPerElementAndKind)
{
    auto name = make<TWebEdit>("KU_Name");
    Recorder replaced;
    Recorder both;
    // Setting a click handler again replaces the first, while the key handler is held separately.
    // The key press brings the shared recorder to 1 and the click to 2; "replaced" must stay at 0.
    name->setOnClick(replaced.handler());
    name->setOnClick(both.handler());
    name->setOnKeyPress(both.handler());

    ASSERT_TRUE(name->setFocus());
    w->pressKey(Qt::Key_A);
    ASSERT_TRUE(waitUntil([&] { return both.calls == 1; }, 5000));
    w->click(QStringLiteral("KU_Name"));
    ASSERT_TRUE(waitUntil([&] { return both.calls == 2; }, 5000));
    w->waitForEarlierEvents();
    EXPECT_EQ(both.calls, 2);
    EXPECT_EQ(replaced.calls, 0);
    // The default action went on: the key was typed.
    EXPECT_TRUE(name->getText().contains(u'a'));

    // The getter returns the handler itself, which can be called without any page event. A wrapper
    // with no key handler returns an empty one.
    name->getOnClick()(nullptr);
    EXPECT_EQ(both.calls, 3);
    EXPECT_FALSE(make<TElement>("KU_Button")->getOnKeyPress());
}

TEST_F(WrapperTest, handlerMayReplaceItselfOrEndTheWrapperThatOwnsItsSink)
{
    // The first click runs a handler that installs "ending" in its own place and then still reads
    // its captured step, giving 1. The second click runs "ending", which adds 1 and destroys the
    // wrapper during the call. The delivery code must therefore keep the running handler alive
    // until it returns.
    auto button = make<TElement>("KU_Button");
    int calls = 0;
    const TWebNotifyHandler ending = [&](TAppWindow*) {
        ++calls;
        button.reset();
    };
    // The running handler's own state must outlive its replacement.
    button->setOnClick([&, step = std::make_shared<int>(1)](TAppWindow*) {
        button->setOnClick(ending);
        calls += *step;
    });
    w->click(QStringLiteral("KU_Button"));
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }, 5000));
    w->click(QStringLiteral("KU_Button"));
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }, 5000));
    EXPECT_FALSE(button);

    // The element still routes to the ended sink's number: nothing is reached.
    w->click(QStringLiteral("KU_Button"));
    w->waitForEarlierEvents();
    EXPECT_EQ(calls, 2);
}

TEST_F(WrapperTest, changeHandlerAndRebindingAfterReload)
{
    auto list = make<TWebComboBox>("KU_List");
    auto table = make<TWebTable>("KU_Table");
    Recorder change;
    Recorder tableClick;
    list->setOnChange(change.handler());
    table->setOnClick(tableClick.handler());
    // Setting selectedIndex from a script raises no change event, so the script has to dispatch
    // one.
    const QString changeIt =
        QStringLiteral("var l = document.getElementById('KU_List'); l.selectedIndex = 2;"
                       "l.dispatchEvent(new Event('change'));");
    w->eval(changeIt);
    ASSERT_TRUE(waitUntil([&] { return change.calls == 1; }, 5000));

    bool reloaded = false;
    w->browser.OnDownloadComplete = [&] { reloaded = true; };
    w->browser.Refresh();
    ASSERT_TRUE(waitUntil([&] { return reloaded; }, 20000));
    // The reload replaced the elements together with their event hooks. The list's refresh()
    // attaches its change handler again and the count goes on to 2, whereas the click on KU_Cell
    // after the table's refresh() leaves tableClick at 0.
    list->refresh();
    table->refresh();
    w->eval(changeIt);
    ASSERT_TRUE(waitUntil([&] { return change.calls == 2; }, 5000));
    w->click(QStringLiteral("KU_Cell"));
    w->waitForEarlierEvents();
    EXPECT_EQ(tableClick.calls, 0);
}

TEST_F(WrapperTest, clickDuringASynchronousSequenceIsDeliveredAfterIt)
{
    auto button = make<TElement>("KU_Button");
    auto name = make<TWebEdit>("KU_Name");
    Recorder click;
    button->setOnClick(click.handler());
    // The page counts clicks by itself, so the test can tell when the browser has run the click
    // even though the wrapper's handler has not been called yet.
    w->eval(QStringLiteral("window.seen = 0; document.getElementById('KU_Button')"
                           ".addEventListener('click', function () { ++window.seen; });"));

    // A real click, then document calls until the page has run it and a few more.
    w->click(QStringLiteral("KU_Button"));
    int afterSeen = 0;
    // The click reaches the page at an unknown moment. The loop goes on for 20 rounds after the
    // page has seen it, so a delivery between two document calls would show up as a count above 0;
    // 500 rounds bound the wait.
    for (int i = 0; i < 500 && afterSeen < 20; ++i) {
        name->setText(QString::number(i));
        if (w->eval(QStringLiteral("window.seen")).toInt() > 0)
            ++afterSeen;
        EXPECT_EQ(click.calls, 0);
    }
    ASSERT_EQ(afterSeen, 20);

    // A click raised by a page command is likewise held until the command returns.
    QString result;
    name->execCommand(QStringLiteral("document.getElementById('KU_Button').click();"), QString(),
                      result);
    EXPECT_EQ(click.calls, 0);
    // Both clicks are still held here, the real one and the one from the command. They are
    // delivered once the event loop runs, and the probe then shows that there is no third.
    ASSERT_TRUE(waitUntil([&] { return click.calls == 2; }, 5000));
    w->waitForEarlierEvents();
    EXPECT_EQ(click.calls, 2);
}

// Writes are sent without waiting for them: whatever is read next must still see them.
TEST_F(WrapperTest, aReadRightAfterWritesSeesThem)
{
    auto table = make<TWebTable>("KU_Table");
    auto name = make<TWebEdit>("KU_Name");
    auto list = make<TWebComboBox>("KU_List");
    table->setCellText(0, 1, QStringLiteral("写,入"));
    EXPECT_EQ(table->getCellHTMLText(0, 1), QStringLiteral("写,入"));
    table->appendRows(1);
    EXPECT_EQ(table->append_row(1), 4);
    name->setText(QStringLiteral("<新> \"值\""));
    EXPECT_EQ(name->getText(), QStringLiteral("<新> \"值\""));
    // Three options cut to two plus one appended make index 2 the new item. The result is right
    // only if all four writes take effect in this order.
    list->setCount(2);
    list->appendItem(QStringLiteral("丁"));
    list->setItemText(0, QStringLiteral("改"));
    list->setSelectedIndex(2);
    EXPECT_EQ(list->getSelectedText(), QStringLiteral("丁"));
    EXPECT_EQ(list->getItemText(0), QStringLiteral("改"));

    // Many in a row land in the order they were made: the last write of a cell wins.
    for (int i = 0; i < 50; ++i)
        table->setCellText(1, i % 2, QString::number(i));
    // Even numbers go to column 0 and odd ones to column 1, so the last writes are 48 and 49.
    EXPECT_EQ(cellText(1, 0), QStringLiteral("48"));
    EXPECT_EQ(cellText(1, 1), QStringLiteral("49"));
}

// A write made for one document never shows in the next, whether it was sent just before
// the reload or made while the reload was under way; nothing is reported.
TEST_F(WrapperTest, writesInFlightWhenThePageReloadsNeverReachTheReloadedPage)
{
    auto table = make<TWebTable>("KU_Table");
    auto name = make<TWebEdit>("KU_Name");
    auto list = make<TWebComboBox>("KU_List");
    int reloads = 0;
    w->browser.OnDownloadComplete = [&] { ++reloads; };
    const auto writeAll = [&](const QString& text) {
        table->setCellText(0, 1, text);
        name->setText(text);
        list->appendItem(text);
        // The page has three options, so index 3 exists only if the append before it took effect
        // on the same document.
        list->setSelectedIndex(3);
    };

    // One set of writes goes out just before the reload and one while it runs. If either reached
    // the new page, the texts would differ, the count would exceed 3 or the selection would leave
    // 0.
    writeAll(QStringLiteral("旧页"));
    w->browser.Refresh();
    writeAll(QStringLiteral("加载中"));
    ASSERT_TRUE(waitUntil([&] { return reloads == 1; }));

    EXPECT_EQ(name->getText(), QStringLiteral("初始"));
    EXPECT_EQ(cellText(0, 1), QString());
    EXPECT_EQ(list->getCount(), 3);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_TRUE(w->boxes.empty());

    // The reloaded page takes what is written for it, also from its download-complete.
    w->browser.OnDownloadComplete = [&] {
        ++reloads;
        writeAll(QStringLiteral("新页"));
    };
    w->browser.Refresh();
    ASSERT_TRUE(waitUntil([&] { return reloads == 2; }));
    EXPECT_EQ(name->getText(), QStringLiteral("新页"));
    EXPECT_EQ(cellText(0, 1), QStringLiteral("新页"));
    EXPECT_EQ(list->getSelectedText(), QStringLiteral("新页"));
}
