/*
 * Checks the pages of the default skin together with the script blocks of the command file, both
 * run in a live Qt WebEngine view. One view and one page serve the whole suite; a test gets a
 * clean document by calling load(), which drops the rows, options and script variables left from
 * before. Commands pass through the page itself: the input goes into "IN_PARAM", the block cut
 * from the file runs, and "OUT_PARAM" is read back. Tests then ask the page about its elements
 * through js(), which turns the engine's asynchronous answer into a plain return value. Console
 * errors gather in the page while a test runs, and TearDown fails the test if there are any.
 */
#include "QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

// The default skin and the command file, loaded into the real engine and driven through
// "IN_PARAM" and "OUT_PARAM" the way the program drives them.

namespace {

// These constants are initialised from top to bottom, so runtimeDir must stay above skinDir, which
// is built from it.
const QString runtimeDir = QString::fromUtf8(QINGHE_SOURCE_RUNTIME_DIR);
// Ends with a slash because load() appends the bare file name.
const QString skinDir = runtimeDir + QStringLiteral("/界面资源/淡蓝素洁(默认)/");
const QString loginPage = QStringLiteral("登录页.htm");
const QString mainPage = QStringLiteral("主页面.htm");

// Script errors and failed resource loads both arrive as console errors.
class RecordingPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    // Filled by the console callback while the event loop runs; TearDown compares it with an empty
    // list and clears it.
    QStringList errors;

protected:
    // Keeps messages of error level and lets warnings and plain log output pass. The line number
    // is kept for the failure text; the source name is dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString&) override
    {
        if (level == ErrorMessageLevel)
            errors << QStringLiteral("%1 (line %2)").arg(message).arg(line);
    }
};

// Quotes a text as a JavaScript string literal. A JSON document takes an array or an object at its
// top, so the text is wrapped in a one-element array and the two brackets are cut off again: a"b
// becomes ["a\"b"] and then "a\"b". Quotes, backslashes and line breaks therefore reach the script
// escaped.
QString jsString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Gives the whole JSON array, brackets included, which a script can take directly as an array
// literal.
QString jsStringArray(const QStringList& texts)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

// A block cut from the command file as the program cuts it: from the first line equal to
// the tag in any letter case to the next line spelled exactly like the tag, CR LF after
// every line.
QString commandScript(const QString& tag)
{
    // The file is read afresh on each call. A file that can't be opened and a tag that isn't found
    // both give an empty script, which command() reports as a failure.
    QFile file(runtimeDir + QStringLiteral("/WebControllCmd.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder("GB18030");
    QStringList lines = QString(decoder(file.readAll())).split(u'\n');
    // The CR goes first, since both tag comparisons below take the whole line and a trailing CR
    // would make them miss.
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    const auto open = std::find_if(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.compare(tag, Qt::CaseInsensitive) == 0;
    });
    if (open == lines.cend())
        return {};
    QString script;
    // Starts after the opening tag and leaves out the closing one. The closing comparison is
    // case-sensitive, unlike the opening one, so a tag in other letter case stays in the script as
    // a line; without a closing tag the block runs to the end of the file.
    for (auto line = open + 1; line != lines.cend() && *line != tag; ++line)
        script += *line + QStringLiteral("\r\n");
    return script;
}

// Two parallel lists: values[i] belongs to fieldNames[i], so both need the same length.
// fillLikeTheProgram() indexes values by the position in fieldNames.
struct Contact
{
    QStringList fieldNames;
    QStringList values;
};

// The order fixes the rows of a card, field j going to row j, and sampleContact() lists its values
// in the same order.
const QStringList twelveFields = {
    QStringLiteral("姓名"), QStringLiteral("性别"),     QStringLiteral("手机"),
    QStringLiteral("电话"), QStringLiteral("电子邮件"), QStringLiteral("QQ"),
    QStringLiteral("单位"), QStringLiteral("职务"),     QStringLiteral("地址"),
    QStringLiteral("邮编"), QStringLiteral("生日"),     QStringLiteral("备注")};

// Builds a contact that depends on n alone, so runs and screenshots repeat. Names come round again
// after five, odd n gives 女 and even n 男. The birthday puts n + 1 behind a fixed 0, so n = 1 gives
// 1990-02-12; n has to stay between 0 and 8 for a two-digit month.
Contact sampleContact(int n)
{
    const QStringList names = {QStringLiteral("王晓明"), QStringLiteral("李丽"),
                               QStringLiteral("张建国"), QStringLiteral("陈静"),
                               QStringLiteral("刘洋")};
    return {twelveFields,
            {names[n % names.size()], n % 2 ? QStringLiteral("女") : QStringLiteral("男"),
             QStringLiteral("1380013%1").arg(8000 + n), QStringLiteral("010-6275%1").arg(1000 + n),
             QStringLiteral("friend%1@example.com").arg(n), QString::number(10000 + n * 37),
             QStringLiteral("青禾软件有限公司"), QStringLiteral("工程师"),
             QStringLiteral("北京市海淀区中关村大街%1号").arg(n + 1), QStringLiteral("100080"),
             QStringLiteral("1990-0%1-12").arg(n + 1),
             QStringLiteral("大学同学，喜欢登山和摄影，周末常去郊外。")}};
}

// Holds the shared view and the helpers that drive it. Everything is static because the view
// belongs to the suite and not to a single test, so whatever a test does to the page lasts until
// the next load().
class SkinTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The page is created with the view as its parent, so the view owns it. It has to be set
        // before the first load, or console messages would go to the view's default page and not
        // be recorded.
        view = new QWebEngineView;
        page = new RecordingPage(view);
        view->setPage(page);
        // This is the window size that the fitting tests measure against: a smaller or larger one
        // changes what overflowingElements() and the scrolling checks see.
        view->resize(788, 550);
        view->show();
    }

    static void TearDownTestSuite()
    {
        // Deletes the page too, as it is the view's child; the page pointer is only reset, and
        // deleting it separately would free it twice.
        delete view;
        view = nullptr;
        page = nullptr;
    }

    void TearDown() override
    {
        // Applies to every test in the suite, so a command given a bad table or cell must also
        // stay free of script errors. The list is cleared afterwards so that one test's errors
        // don't fail the next one too.
        EXPECT_EQ(page->errors, QStringList());
        page->errors.clear();
    }

    // Loads a page of the skin and waits for it. True needs both a loadFinished signal within 60
    // seconds and a true value in its first argument, so a timeout and a failed load look the same
    // to the caller.
    static bool load(const QString& fileName)
    {
        // The spy is connected before the load starts, so the signal can't slip by before the
        // wait.
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        view->load(QUrl::fromLocalFile(skinDir + fileName));
        return finished.wait(60000) && finished.first().first().toBool();
    }

    // Runs code in the page and waits for its value while events are processed. An invalid
    // QVariant comes back after a timeout, which also records a test failure; callers that convert
    // it get an empty string, 0 or false.
    static QVariant js(const QString& code)
    {
        // Shared with the callback because an answer may arrive after the wait has given up and
        // this function has returned. The optional tells "no answer yet" from an answer that is
        // itself an invalid QVariant, such as that of a script with no result.
        auto result = std::make_shared<std::optional<QVariant>>();
        page->runJavaScript(code, [result](const QVariant& value) { *result = value; });
        if (!QTest::qWaitFor([&] { return result->has_value(); }, 20000)) {
            ADD_FAILURE() << "no answer from the page to: " << code.left(200).toStdString();
            return {};
        }
        // The first star goes through the shared pointer, the second through the optional, which
        // is known to be filled here.
        return **result;
    }

    // One page command, run exactly as the program runs it; returns "OUT_PARAM".
    static QString command(const QString& tag, const QString& input)
    {
        // An empty script is reported but doesn't stop the command, so the value returned then is
        // whatever "OUT_PARAM" held before.
        const QString script = commandScript(tag);
        EXPECT_FALSE(script.isEmpty()) << tag.toStdString();
        // The input goes in as a quoted literal, so commas, quotes, markup and line breaks arrive
        // in "IN_PARAM" unchanged. "OUT_PARAM" isn't cleared: a block that writes no result leaves
        // the previous one to be returned, which the [refreshTable] test makes use of.
        js(QStringLiteral("document.getElementById('IN_PARAM').value = %1;").arg(jsString(input)));
        js(script);
        return js(QStringLiteral("document.getElementById('OUT_PARAM').value")).toString();
    }

    // "<id> <count> <kind>" per id; the count includes name attributes, which the
    // program's lookup matches as well.
    static QStringList elementKinds(const QStringList& ids)
    {
        // Describes the first match in document order and counts all of them, so a duplicate shows
        // up as a 2. An input gives "KU_LoginBtn 1 INPUT button", a cell has no type and gives
        // "KU_Edit1 1 TD", and an unknown id gives a count of 0 with nothing after it.
        return js(QStringLiteral(R"((function (ids) {
            var all = document.getElementsByTagName('*');
            return ids.map(function (id) {
                var found = Array.prototype.filter.call(all, function (e) {
                    return e.id === id || e.getAttribute('name') === id;
                });
                var e = found[0];
                return id + ' ' + found.length + ' ' +
                       (e ? e.tagName + (e.type ? ' ' + e.type : '') : '');
            });
        })(%1))")
                      .arg(jsStringArray(ids)))
            .toStringList();
    }

    // Returns JavaScript source for a cell, not its content; callers append ".textContent" or a
    // querySelector call. Rows and columns count from 0.
    static QString cellExpression(const QString& table, int row, int column)
    {
        return QStringLiteral("document.getElementById(%1).rows[%2].cells[%3]")
            .arg(jsString(table))
            .arg(row)
            .arg(column);
    }

    // Everything the commands may write to; "IN_PARAM" changes with every command.
    static QString tablesMarkup()
    {
        // Joins the markup of all tables into one string, so comparing it before and after a
        // command shows a write to the wrong cell as well. What is typed into an input isn't seen,
        // since outerHTML gives attributes and not live values.
        return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('table'), "
                                 "function (t) { return t.outerHTML; }).join('')"))
            .toString();
    }

    // Fills the main page the way the program's rebuild does.
    static void fillLikeTheProgram(const QList<Contact>& contacts)
    {
        command(QStringLiteral("[appendItem]"),
                QStringLiteral("KU_MsgType,基本信息,联系方式,全部"));
        command(QStringLiteral("[appendItem]"),
                QStringLiteral("KU_FriendType,同学,同事,家人,全部"));
        const QStringList conditions = {QStringLiteral("姓名"), QStringLiteral("手机"),
                                        QStringLiteral("单位"), QStringLiteral("地址")};
        // The captions belong in the odd cells of the search bar: k = 1 to 4 gives cells 1, 3, 5
        // and 7, while conditions is indexed from 0.
        for (int k = 1; k <= 4; ++k) {
            command(QStringLiteral("[setCellHTMLText]"),
                    QStringLiteral("KU_SearchBar,0,%1,<div align=\"right\">%2:</div>")
                        .arg(2 * k - 1)
                        .arg(conditions[k - 1]));
        }
        js(QStringLiteral("document.getElementById('KU_MsgType').selectedIndex = 0;"
                          "document.getElementById('KU_FriendType').selectedIndex = 0;"));
        // Slot 0 goes into KU_FriendList1. The page has five such tables, so contacts may hold
        // five entries at most.
        for (int slot = 0; slot < contacts.size(); ++slot) {
            const Contact& contact = contacts[slot];
            const QString table = QStringLiteral("KU_FriendList%1").arg(slot + 1);
            // Each table comes with two rows, so only the remaining fields need new ones: twelve
            // fields ask for 10 rows and make 12. A contact with one field asks for -1, which
            // takes the spare row away.
            command(QStringLiteral("[append_row]"),
                    table + u',' + QString::number(contact.fieldNames.size() - 2));
            for (int j = 0; j < contact.fieldNames.size(); ++j) {
                // Name and value are filled in by one two-argument arg() call, which makes a
                // single pass; a value that contains something like %1 is therefore not
                // substituted again. The space after the third comma is part of the text.
                command(QStringLiteral("[setCellText]"),
                        QStringLiteral("%1,%2,0, %3：%4")
                            .arg(table)
                            .arg(j)
                            .arg(contact.fieldNames[j], contact.values[j]));
            }
        }
    }

    // Saved only when asked for, to look at the skin (docs/ holds the chosen ones).
    static void screenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("QINGHE_SKIN_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        // Gives the page time to paint, because the loaded signal and the script answers don't
        // wait for a drawn frame.
        QTest::qWait(800);
        // Fails the test if the picture can't be written, so the folder has to exist already.
        EXPECT_TRUE(view->grab().save(folder + u'/' + name));
    }

    // Nothing wider than the window, and no button or label whose text is cut.
    static QStringList overflowingElements()
    {
        // An element is cut when its content is wider than its box, and it is then listed as its
        // id or class with both widths, such as "KU_HelpBtn 90>80". Elements without an
        // offsetParent, as under display: none, are skipped. An empty list means that everything
        // fits; height isn't looked at, since the main page may scroll.
        return js(QStringLiteral(R"((function () {
            var bad = [];
            var root = document.documentElement;
            if (root.scrollWidth > root.clientWidth) bad.push('page ' + root.scrollWidth);
            var controls = document.querySelectorAll('input[type=button], .action, .search-label');
            Array.prototype.forEach.call(controls, function (e) {
                if (e.offsetParent && e.scrollWidth > e.clientWidth)
                    bad.push((e.id || e.className) + ' ' + e.scrollWidth + '>' + e.clientWidth);
            });
            return bad;
        })())"))
            .toStringList();
    }

    // Set in SetUpTestSuite and null again after TearDownTestSuite, so the helpers work only
    // between the two.
    static inline QWebEngineView* view = nullptr;
    static inline RecordingPage* page = nullptr;
};

TEST_F(SkinTest, loginPage_holdsItsFourElementsOnceOutsideAnyForm)
{
    ASSERT_TRUE(load(loginPage));
    EXPECT_EQ(
        elementKinds({"KU_LoginName", "KU_LoginPassword", "KU_DecryptPassword", "KU_LoginBtn"}),
        QStringList({"KU_LoginName 1 INPUT text", "KU_LoginPassword 1 INPUT password",
                     "KU_DecryptPassword 1 INPUT password", "KU_LoginBtn 1 INPUT button"}));
    // Without a form, Enter in a field has nothing to submit and can't navigate away from the
    // page.
    EXPECT_EQ(js(QStringLiteral("document.forms.length")).toInt(), 0);
}

TEST_F(SkinTest, loginPage_fitsTheWindow)
{
    ASSERT_TRUE(load(loginPage));
    EXPECT_EQ(overflowingElements(), QStringList());
    // The overflow check covers widths, so this adds the vertical side: the card's box must lie
    // within the viewport on all four edges, without scrolling.
    EXPECT_TRUE(js(QStringLiteral(R"((function () {
        var r = document.querySelector('.login-card').getBoundingClientRect();
        return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
    })())"))
                    .toBool());
    screenshot(QStringLiteral("skin-login.png"));
}

TEST_F(SkinTest, mainPage_holdsEveryIdOnceWithItsKind)
{
    ASSERT_TRUE(load(mainPage));
    QStringList ids, expected;
    // Adds the id and its expected description together, which keeps the two lists in step for the
    // single comparison below.
    const auto expect = [&](const QString& id, const QString& kind) {
        ids << id;
        expected << id + QStringLiteral(" 1 ") + kind;
    };
    for (int n = 1; n <= 5; ++n) {
        expect(QStringLiteral("KU_FriendList%1").arg(n), QStringLiteral("TABLE"));
        expect(QStringLiteral("KU_Edit%1").arg(n), QStringLiteral("TD"));
        expect(QStringLiteral("KU_Delete%1").arg(n), QStringLiteral("TD"));
    }
    for (const char* button : {"KU_NewManBtn", "KU_OptionSetupBtn", "KU_SearchBtn", "KU_PrePage",
                               "KU_NextPage", "KU_RefreshBtn", "KU_HelpBtn"})
        expect(QString::fromLatin1(button), QStringLiteral("INPUT button"));
    expect(QStringLiteral("KU_MsgType"), QStringLiteral("SELECT select-one"));
    expect(QStringLiteral("KU_FriendType"), QStringLiteral("SELECT select-one"));
    expect(QStringLiteral("KU_SearchBar"), QStringLiteral("TABLE"));
    for (int n = 1; n <= 4; ++n)
        expect(QStringLiteral("KU_SearchEd%1").arg(n), QStringLiteral("INPUT text"));
    expect(QStringLiteral("IN_PARAM"), QStringLiteral("INPUT hidden"));
    expect(QStringLiteral("OUT_PARAM"), QStringLiteral("INPUT hidden"));
    EXPECT_EQ(elementKinds(ids), expected);

    EXPECT_EQ(js(QStringLiteral("document.forms.length")).toInt(), 0);
    // Both lists must start without options, as [appendItem] adds to what is there. The lengths
    // can't be negative, so a sum of 0 means that both are empty.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_MsgType').length + "
                                "document.getElementById('KU_FriendType').length"))
                  .toInt(),
              0);
}

TEST_F(SkinTest, mainPage_cellsSitWhereTheProgramWrites)
{
    ASSERT_TRUE(load(mainPage));
    // Row 0 must hold three cells with edit and delete at indexes 1 and 2, and the first cell of
    // row 1 must have no id. The two rows are what the "fields minus two" count for [append_row]
    // relies on.
    const QStringList tables = js(QStringLiteral(R"((function () {
        var found = [];
        for (var n = 1; n <= 5; n++) {
            var t = document.getElementById('KU_FriendList' + n);
            found.push(t.rows.length + ' rows, ' + t.rows[0].cells.length + ' cells: ' +
                       t.rows[0].cells[1].id + ' ' + t.rows[0].cells[2].id + ', row 1 field ' +
                       (t.rows[1].cells[0].id === ''));
        }
        return found;
    })())"))
                                   .toStringList();
    for (int n = 1; n <= 5; ++n) {
        // value() gives an empty string for a missing entry, so a script that returned too few
        // tables fails the comparison and doesn't index past the list.
        EXPECT_EQ(
            tables.value(n - 1),
            QStringLiteral("2 rows, 3 cells: KU_Edit%1 KU_Delete%1, row 1 field true").arg(n));
    }

    // Cells 1, 3, 5 and 7 get their captions through [setCellHTMLText], which replaces the cell's
    // content. An input inside one of them would be wiped out, so the four search fields have to
    // sit in the bar but outside these cells.
    const QStringList searchBar = js(QStringLiteral(R"((function () {
        var bar = document.getElementById('KU_SearchBar');
        var found = [1, 3, 5, 7].map(function (c) {
            var cell = bar.rows[0].cells[c];
            return cell ? 'label ' + c + ' ' + (cell.querySelector('input') === null) : 'none';
        });
        for (var n = 1; n <= 4; n++)
            found.push('KU_SearchEd' + n + ' ' + bar.contains(document.getElementById('KU_SearchEd' + n)));
        return found;
    })())"))
                                      .toStringList();
    EXPECT_EQ(searchBar, QStringList({"label 1 true", "label 3 true", "label 5 true",
                                      "label 7 true", "KU_SearchEd1 true", "KU_SearchEd2 true",
                                      "KU_SearchEd3 true", "KU_SearchEd4 true"}));
}

TEST_F(SkinTest, mainPage_stylesStyleCssWithoutOutsideResources)
{
    ASSERT_TRUE(load(mainPage));
    // Looks for .StyleCss at the start of a selector or after a space or comma: "td
    // .StyleCss:focus" counts, "input.StyleCss" and ".StyleCssWide" don't. Rules without a
    // selector, such as @media, are tested as an empty text.
    EXPECT_TRUE(js(QStringLiteral(R"(Array.prototype.some.call(document.styleSheets, function (s) {
        return Array.prototype.some.call(s.cssRules, function (r) {
            return /(^|[\s,])\.StyleCss\b/.test(r.selectorText || '');
        });
    }))"))
                    .toBool());
    // Counts any script element, and any link, image or frame whose resolved address isn't a file:
    // one. An element with url( in its style attribute normally has neither href nor src, so it is
    // tested as an empty address and counts as well.
    EXPECT_EQ(js(QStringLiteral(R"(Array.prototype.filter.call(
        document.querySelectorAll('script, link, img, iframe, [style*="url("]'),
        function (e) { return e.tagName === 'SCRIPT' || !/^file:/.test(e.href || e.src || ''); }
    ).length)"))
                  .toInt(),
              0);
}

// One sans face for Latin and CJK alike, in every locale: 宋体 first turned the page serif.
TEST_F(SkinTest, bothPages_writeBodyAndFieldsInTheSansCjkFaceFirst)
{
    // The loop variable hides the fixture's page pointer inside this loop; load() and js() still
    // use the pointer.
    for (const QString& page : {loginPage, mainPage}) {
        SCOPED_TRACE(page.toStdString());
        ASSERT_TRUE(load(page));
        // Inputs and selects are asked one by one because browsers give form controls a font of
        // their own, so a face set on the body alone wouldn't reach them.
        const QStringList families = js(QStringLiteral(R"([document.body].concat(
            Array.prototype.slice.call(document.querySelectorAll('input, select'))).map(
            function (e) { return getComputedStyle(e).fontFamily; }))"))
                                         .toStringList();
        ASSERT_FALSE(families.isEmpty());
        for (const QString& family : families)
            EXPECT_TRUE(family.startsWith(QStringLiteral("\"Noto Sans CJK SC\"")))
                << family.toStdString();
    }
}

TEST_F(SkinTest, everyCommandBlockIsThereAndPlainAscii)
{
    QFile file(runtimeDir + QStringLiteral("/WebControllCmd.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The cast matters where char is signed: a byte such as 0xB0 would be negative there and pass
    // as less than 0x80.
    EXPECT_TRUE(std::all_of(bytes.cbegin(), bytes.cend(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    for (const char* tag : {"[appendItem]", "[append_row]", "[setCellText]", "[getCellHTMLText]",
                            "[setCellHTMLText]", "[refreshTable]"})
        EXPECT_FALSE(commandScript(QString::fromLatin1(tag)).trimmed().isEmpty()) << tag;
}

TEST_F(SkinTest, appendItem_addsEachListedTextAsAnOption)
{
    struct Case
    {
        QString input;
        QStringList options;
    };
    // The first item names the list and each later one is an option. An empty item adds nothing,
    // an unknown list is ignored, and markup or an entity stays as literal text.
    const QList<Case> cases = {
        {QStringLiteral("KU_MsgType,基本信息,联系方式,全部"),
         {QStringLiteral("基本信息"), QStringLiteral("联系方式"), QStringLiteral("全部")}},
        {QStringLiteral("KU_FriendType,全部"), {QStringLiteral("全部")}},
        {QStringLiteral("KU_FriendType,"), {}},
        {QStringLiteral("KU_MsgType,<b>朋友</b>,A&amp;B"),
         {QStringLiteral("<b>朋友</b>"), QStringLiteral("A&amp;B")}},
        {QStringLiteral("KU_Missing,a,b"), {}},
    };
    for (const Case& c : cases) {
        // A fresh page for each case, since the options are read from both lists together and
        // those of earlier cases would still be there.
        ASSERT_TRUE(load(mainPage));
        command(QStringLiteral("[appendItem]"), c.input);
        EXPECT_EQ(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                    "'select option'), function (o) { return o.text; })"))
                      .toStringList(),
                  c.options)
            << c.input.toStdString();
        EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('select b').length")).toInt(), 0);
    }
}

TEST_F(SkinTest, appendRow_leavesOneRowPerFieldAndTheRowCount)
{
    struct Case
    {
        QString input;
        QString result;
        int rows;
    };
    // The count is added to the table's two rows, with 1 as the floor: 10 gives 12, 0 gives 2, and
    // both -1 and -5 give 1. A missing or non-numeric count, an unknown id, or an id that isn't a
    // table returns -1 and leaves KU_FriendList2 at two rows.
    const QList<Case> cases = {
        {QStringLiteral("KU_FriendList2,10"), QStringLiteral("12"), 12},
        {QStringLiteral("KU_FriendList2,0"), QStringLiteral("2"), 2},
        // A category with a single field: the card keeps row 0 with its action cells.
        {QStringLiteral("KU_FriendList2,-1"), QStringLiteral("1"), 1},
        {QStringLiteral("KU_FriendList2,-5"), QStringLiteral("1"), 1},
        {QStringLiteral("KU_FriendList2,x"), QStringLiteral("-1"), 2},
        {QStringLiteral("KU_FriendList2"), QStringLiteral("-1"), 2},
        {QStringLiteral("KU_Missing,3"), QStringLiteral("-1"), 2},
        {QStringLiteral("KU_Edit2,3"), QStringLiteral("-1"), 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(mainPage));
        EXPECT_EQ(command(QStringLiteral("[append_row]"), c.input), c.result)
            << c.input.toStdString();
        // Packs the state into one line: row count, the ids of the two action cells, the number of
        // ids inside the table, and whether each row from index 2 on is a single empty cell.
        // Exactly two ids must remain, so new rows can't be copies that repeat the ids of the
        // action cells.
        EXPECT_EQ(js(QStringLiteral(R"((function () {
            var t = document.getElementById('KU_FriendList2');
            var blank = Array.prototype.every.call(t.rows, function (row, i) {
                return i < 2 || (row.cells.length === 1 && row.cells[0].innerHTML === '');
            });
            return [t.rows.length, t.rows[0].cells[1].id, t.rows[0].cells[2].id,
                    t.querySelectorAll('[id]').length, blank].join(' ');
        })())"))
                      .toString(),
                  QStringLiteral("%1 KU_Edit2 KU_Delete2 2 true").arg(c.rows))
            << c.input.toStdString();
    }
}

TEST_F(SkinTest, setCellText_showsFieldValuesAsPlainText)
{
    const QStringList texts = {
        QStringLiteral(" 地址：北京市, 海淀区, 中关村"),
        QStringLiteral(" 备注：<b>x</b>"),
        QStringLiteral(" 备注：</script><script>window.ran = 1</script>"),
        QStringLiteral(" 备注：<img src=\"x\" onerror=\"window.ran = 1\">"),
        QStringLiteral(" 姓名：O'Brien \"Bob\" & 张三 &amp;"),
        QStringLiteral(" 备注：第一行\n第二行"),
        QStringLiteral(" 空值："),
    };
    ASSERT_TRUE(load(mainPage));
    // Makes three rows, so the texts below go into row 2, one that [append_row] created.
    command(QStringLiteral("[append_row]"), QStringLiteral("KU_FriendList1,1"));
    for (const QString& text : texts) {
        // Only the first three commas separate arguments; later ones belong to the text, as in the
        // address sample.
        command(QStringLiteral("[setCellText]"), QStringLiteral("KU_FriendList1,2,0,") + text);
        const QString cell = cellExpression(QStringLiteral("KU_FriendList1"), 2, 0);
        EXPECT_EQ(js(cell + QStringLiteral(".textContent")).toString(), text);
        // Matching textContent alone wouldn't prove much for every sample, so the cell must also
        // have no child elements, which shows that the markup wasn't parsed.
        EXPECT_EQ(js(cell + QStringLiteral(".children.length")).toInt(), 0) << text.toStdString();
    }
    // An image of the same failing source, added after the cells, reports its error after
    // any of theirs would have.
    js(QStringLiteral("var probe = new Image(); probe.onerror = function () { window.probed = 1; };"
                      "probe.src = 'x'; document.body.appendChild(probe);"));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return js(QStringLiteral("window.probed === 1")).toBool(); }, 10000));
    EXPECT_EQ(js(QStringLiteral("typeof window.ran")).toString(), QStringLiteral("undefined"));

    // Cells outside the table are not written, and the other cells keep their text.
    const QString before = tablesMarkup();
    // Row 9 and column 7 don't exist, the third input names no table, and the last one stops after
    // the row. The empty row in the fourth must not be taken for row 0, although Number('') is 0
    // in JavaScript.
    for (const char* input : {"KU_FriendList1,9,0,x", "KU_FriendList1,0,7,x", "KU_Missing,0,0,x",
                              "KU_FriendList1,,0,x", "KU_FriendList1,1"})
        command(QStringLiteral("[setCellText]"), QString::fromLatin1(input));
    EXPECT_EQ(tablesMarkup(), before);
}

TEST_F(SkinTest, setCellHtmlText_writesTheMarkupWhole)
{
    struct Case
    {
        int row;
        int column;
        QString html;
        QString serialised;
    };
    // The engine writes markup back in its own form, hence the second text: &nbsp gains its
    // semicolon and single quotes become double. The last case has commas in an attribute and in
    // the text, and both must survive the splitting of the input.
    const QList<Case> cases = {
        {0, 1, QStringLiteral("<div align=\"center\">确定</div>"),
         QStringLiteral("<div align=\"center\">确定</div>")},
        {1, 0, QStringLiteral("&nbsp姓名：<input type='text' class='StyleCss' size='50'>"),
         QStringLiteral("&nbsp;姓名：<input type=\"text\" class=\"StyleCss\" size=\"50\">")},
        {1, 0, QStringLiteral("<span title=\"a,b,c\">x, y</span>"),
         QStringLiteral("<span title=\"a,b,c\">x, y</span>")},
    };
    ASSERT_TRUE(load(mainPage));
    for (const Case& c : cases) {
        // The markup is filled in last, so a percent sign with a digit in it couldn't be taken for
        // a placeholder.
        command(QStringLiteral("[setCellHTMLText]"),
                QStringLiteral("KU_FriendList3,%1,%2,%3").arg(c.row).arg(c.column).arg(c.html));
        EXPECT_EQ(js(cellExpression(QStringLiteral("KU_FriendList3"), c.row, c.column) +
                     QStringLiteral(".innerHTML"))
                      .toString(),
                  c.serialised);
    }
    // Row 0, column 1 of this table is KU_Edit3. Finding the caption through the id shows that the
    // write replaced the cell's content and kept the cell.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_Edit3').textContent")).toString(),
              QStringLiteral("确定"));
}

TEST_F(SkinTest, getCellHtmlText_returnsWhatWasTypedAsTheLastAttribute)
{
    // Starts with an old value attribute, so the command has to replace it and not just add one.
    const QString editField =
        QStringLiteral("&nbsp姓名：<input type='text' class='StyleCss' size='50' value='旧值' >");
    const QStringList typed = {QStringLiteral("张三"),
                               QStringLiteral("A&B"),
                               QStringLiteral("say \"hi\""),
                               QStringLiteral("it's"),
                               QStringLiteral("<i>x</i>"),
                               QStringLiteral("a,b"),
                               QString()};
    ASSERT_TRUE(load(mainPage));
    const QString input = cellExpression(QStringLiteral("KU_FriendList1"), 1, 0) +
                          QStringLiteral(".querySelector('input')");
    // The field is written anew in each round, so every text meets the old value again and not the
    // result of the round before.
    for (const QString& text : typed) {
        command(QStringLiteral("[setCellHTMLText]"),
                QStringLiteral("KU_FriendList1,1,0,") + editField);
        // Sets the live value as typing does, without touching the attribute. Since innerHTML
        // shows attributes, the command must carry the value over before it reads the cell.
        js(input + QStringLiteral(".value = %1;").arg(jsString(text)));
        const QString html =
            command(QStringLiteral("[getCellHTMLText]"), QStringLiteral("KU_FriendList1,1,0"));
        // The value must be the input's last attribute and the input the cell's last node.
        EXPECT_EQ(js(QStringLiteral(R"((function (html) {
            var t = document.createElement('template');
            t.innerHTML = html;
            var i = t.content.querySelector('input');
            return [i.getAttribute('value'), i.attributes[i.attributes.length - 1].name,
                    t.content.lastChild === i, html.slice(-2)].join('|');
        })(%1))")
                         .arg(jsString(html)))
                      .toString(),
                  text + QStringLiteral("|value|true|\">"))
            << html.toStdString();
    }
}

// Covers real key events, a multi-line field and an untouched field in three rows of one table,
// all filled before the first is read back, so reading one cell can't be helped by a rewrite of
// it.
TEST_F(SkinTest, getCellHtmlText_returnsKeyedInAndMultiLineTexts)
{
    ASSERT_TRUE(load(mainPage));
    command(QStringLiteral("[append_row]"), QStringLiteral("KU_FriendList1,1"));
    command(QStringLiteral("[setCellHTMLText]"),
            QStringLiteral("KU_FriendList1,1,0,&nbsp电话：<input type='text' class='StyleCss' "
                           "size='50'>"));
    command(QStringLiteral("[setCellHTMLText]"),
            QStringLiteral("KU_FriendList1,2,0,&nbsp备注：<textarea class='StyleCss'>旧"
                           "</textarea>"));
    command(QStringLiteral("[setCellHTMLText]"),
            QStringLiteral("KU_FriendList1,0,0,&nbsp姓名：<input type='text' class='StyleCss' "
                           "size='50'>"));

    js(cellExpression(QStringLiteral("KU_FriendList1"), 1, 0) +
       QStringLiteral(".querySelector('input').focus();"));
    // Key events go to the view's focus proxy, the inner widget that takes keyboard input for the
    // page; the input in the page has to be focused first.
    QTest::keyClicks(view->focusProxy(), QStringLiteral("Li Lei 42"));
    // The keys reach the page asynchronously, so the test waits for the full text; reading the
    // cell at once could catch half of it.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return js(cellExpression(QStringLiteral("KU_FriendList1"), 1, 0) +
                      QStringLiteral(".querySelector('input').value"))
                       .toString() == QStringLiteral("Li Lei 42");
        },
        10000));
    // The doubled backslash leaves \n for JavaScript to read, which makes it a line break inside
    // the textarea.
    js(cellExpression(QStringLiteral("KU_FriendList1"), 2, 0) +
       QStringLiteral(".querySelector('textarea').value = '第一行\\n第二行';"));

    EXPECT_EQ(command(QStringLiteral("[getCellHTMLText]"), QStringLiteral("KU_FriendList1,1,0")),
              QStringLiteral("&nbsp;电话：<input type=\"text\" class=\"StyleCss\" size=\"50\" "
                             "value=\"Li Lei 42\">"));
    EXPECT_EQ(command(QStringLiteral("[getCellHTMLText]"), QStringLiteral("KU_FriendList1,2,0")),
              QStringLiteral("&nbsp;备注：<textarea class=\"StyleCss\">第一行\n第二行</textarea>"));
    // An input nobody touched carries no value.
    EXPECT_EQ(command(QStringLiteral("[getCellHTMLText]"), QStringLiteral("KU_FriendList1,0,0")),
              QStringLiteral("&nbsp;姓名：<input type=\"text\" class=\"StyleCss\" size=\"50\">"));
    // A cell that is not there never hands back an earlier command's result.
    EXPECT_EQ(command(QStringLiteral("[getCellHTMLText]"), QStringLiteral("KU_FriendList1,7,0")),
              QStringLiteral("-1"));
    // An unknown table must overwrite "OUT_PARAM" with -1 in the same way as a row outside the
    // table.
    EXPECT_EQ(command(QStringLiteral("[getCellHTMLText]"), QStringLiteral("KU_Missing,0,0")),
              QStringLiteral("-1"));
}

TEST_F(SkinTest, refreshTable_changesNothingOnThePage)
{
    ASSERT_TRUE(load(mainPage));
    fillLikeTheProgram({sampleContact(0)});
    // Puts a mark in "OUT_PARAM". command() returns whatever stands there, so getting "kept" back
    // shows that the block wrote no result, even for an unknown id or for a cell in place of a
    // table.
    js(QStringLiteral("document.getElementById('OUT_PARAM').value = 'kept';"));
    const QString before = tablesMarkup();
    for (const char* table :
         {"KU_FriendList1", "KU_FriendList4", "KU_SearchBar", "KU_Missing", "KU_Edit1"})
        EXPECT_EQ(command(QStringLiteral("[refreshTable]"), QString::fromLatin1(table)),
                  QStringLiteral("kept"));
    EXPECT_EQ(tablesMarkup(), before);
}

TEST_F(SkinTest, mainPage_showsOnlyFilledCardsAndScrollsWhenTheyAreTall)
{
    ASSERT_TRUE(load(mainPage));
    // Reports the five cards in order and then the hint for an empty page. An element that isn't
    // displayed has an offsetHeight of 0.
    const QString visibility = QStringLiteral(R"((function () {
        var shown = [];
        for (var n = 1; n <= 5; n++)
            shown.push(document.getElementById('KU_FriendList' + n).offsetHeight > 0);
        shown.push(document.querySelector('.empty-hint').offsetHeight > 0);
        return shown.join(' ');
    })())");
    EXPECT_EQ(js(visibility).toString(), QStringLiteral("false false false false false true"));
    screenshot(QStringLiteral("skin-main-empty.png"));

    fillLikeTheProgram({sampleContact(0), sampleContact(1), sampleContact(2)});
    EXPECT_EQ(js(visibility).toString(), QStringLiteral("true true true false false false"));
    EXPECT_EQ(overflowingElements(), QStringList());
    // Three cards of twelve rows must be taller than the window and make the document scroll; the
    // width check just above still has to hold then.
    EXPECT_GT(js(QStringLiteral("document.documentElement.scrollHeight")).toInt(),
              js(QStringLiteral("document.documentElement.clientHeight")).toInt());
    screenshot(QStringLiteral("skin-main.png"));

    // Edit mode on the second card: inputs for every field, confirm and cancel captions.
    const Contact contact = sampleContact(1);
    command(QStringLiteral("[setCellHTMLText]"),
            QStringLiteral("KU_FriendList2,0,1,<div align=\"center\">确定</div>"));
    command(QStringLiteral("[setCellHTMLText]"),
            QStringLiteral("KU_FriendList2,0,2,<div align=\"center\">取消</div>"));
    // Writes an input into the first cell of all twelve rows, the widest content a card gets here,
    // before the overflow check is repeated.
    for (int j = 0; j < contact.fieldNames.size(); ++j) {
        command(QStringLiteral("[setCellHTMLText]"),
                QStringLiteral("KU_FriendList2,%1,0,&nbsp%2：<input type='text' class='StyleCss' "
                               "size='50' value='%3' >")
                    .arg(j)
                    .arg(contact.fieldNames[j], contact.values[j]));
    }
    js(QStringLiteral("document.getElementById('KU_FriendList2').scrollIntoView();"));
    EXPECT_EQ(overflowingElements(), QStringList());
    screenshot(QStringLiteral("skin-main-edit.png"));
}

TEST_F(SkinTest, mainPage_longNamesAndValuesStayInsideTheWindow)
{
    ASSERT_TRUE(load(mainPage));
    const QString longName = QStringLiteral("联系人工作单位的详细通信地址");
    // The name has 14 characters and the option twice that, which tests whether the list box is
    // held to a width and doesn't grow with its longest option.
    command(QStringLiteral("[appendItem]"), QStringLiteral("KU_MsgType,") + longName + longName);
    for (int k = 1; k <= 4; ++k) {
        command(QStringLiteral("[setCellHTMLText]"),
                QStringLiteral("KU_SearchBar,0,%1,<div align=\"right\">%2:</div>")
                    .arg(2 * k - 1)
                    .arg(longName));
    }
    // A category with a single field, and a value without any place to break.
    command(QStringLiteral("[append_row]"), QStringLiteral("KU_FriendList1,-1"));
    command(QStringLiteral("[setCellText]"),
            QStringLiteral("KU_FriendList1,0,0, 网址：http://") + QString(300, u'w'));
    // Gives the second card three rows, so that the long text is tried in row 0, which shares its
    // width with the two action cells, and in row 2, an added row with a single cell.
    command(QStringLiteral("[append_row]"), QStringLiteral("KU_FriendList2,1"));
    command(QStringLiteral("[setCellText]"),
            QStringLiteral("KU_FriendList2,0,0, ") + longName + QStringLiteral("：") + longName);
    command(QStringLiteral("[setCellText]"),
            QStringLiteral("KU_FriendList2,2,0, ") + longName + QStringLiteral("：") + longName);
    EXPECT_EQ(overflowingElements(), QStringList());
    screenshot(QStringLiteral("skin-main-long.png"));
}

} // namespace
