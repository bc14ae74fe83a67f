/*
 * Drives the main page over contacts put straight into the store: paging, categories, searching,
 * dialogs and entering a contact. Data is mostly set up before startAtMainPage; whatever is
 * changed later shows only after an action that reloads the page. Such actions run inside
 * reloadingAfter, while a click that must not reload is followed by waitForEarlierPageEvents and
 * checked against loading and the number of loads. Results are read from the page, the status
 * panels and the message boxes, and in one test from the store itself.
 */
#include "FieldTypes.h"
#include "PageFixture.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

namespace {

// Shares the steps that the tests below repeat: filling the book, acting and waiting for the
// rebuilt page, and reading the first row of each contact table.
class MainPageTest : public PageFixture
{
protected:
    // One information category "基本" with the field "姓名", one contact category "朋友",
    // and contacts whose names are their ids.
    void addContacts(int count, const QString& friendType = QStringLiteral("朋友"))
    {
        // The order matters: the field names its information category, and the contacts need the
        // id of a contact category that already exists.
        dm.AddMsgType(QStringLiteral("基本"));
        ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 20));
        dm.AddFriendType(friendType);
        TPerson person;
        person.FieldNames = {QStringLiteral("姓名")};
        for (int id = 1; id <= count; ++id) {
            person.Values = {QString::number(id)};
            ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(friendType)));
        }
    }

    void clickAndRebuild(const QString& id)
    {
        // Only for buttons that do reload the page. For others use click, as there is no load to
        // wait for.
        reloadingAfter([&] { click(id); });
    }

    void choose(const QString& listId, int index)
    {
        reloadingAfter([&] {
            // Setting selectedIndex from script raises no change event, so the event is sent by
            // hand. This also makes choosing the entry that is already selected count as a choice.
            js(QStringLiteral("var s=document.getElementById(%1);s.selectedIndex=%2;"
                              "s.dispatchEvent(new Event('change'));")
                   .arg(quoted(listId))
                   .arg(index));
        });
    }

    QStringList shownNames()
    {
        QStringList names;
        // Slots count from 1. A slot without a contact still adds the text the page file has
        // there, so tests with fewer contacts than slots compare only the front of the list.
        for (int slot = 1; slot <= TMainForm::PageSize; ++slot)
            names << cellText(slot, 0);
        return names;
    }
};

} // namespace

TEST_F(MainPageTest, workedExampleOfPaging)
{
    // Twelve contacts at five a page give pages of 5, 5 and 2. Pages follow the order of entry,
    // but each page lists its own contacts newest first: page 1 shows 5 to 1 and page 3 shows 12
    // and 11.
    addContacts(12);
    startAtMainPage();
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral(" 姓名：5"), QStringLiteral(" 姓名：4"),
                                         QStringLiteral(" 姓名：3"), QStringLiteral(" 姓名：2"),
                                         QStringLiteral(" 姓名：1")}));
    EXPECT_EQ(panel(1), QStringLiteral("分页：1/3"));

    // Each click waits for its rebuild, so the second one meets the new page and not the one being
    // replaced.
    clickAndRebuild(QStringLiteral("KU_NextPage"));
    clickAndRebuild(QStringLiteral("KU_NextPage"));
    EXPECT_EQ(panel(1), QStringLiteral("分页：3/3"));
    EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：12"));
    EXPECT_EQ(cellText(2, 0), QStringLiteral(" 姓名：11"));
    // The other tables stay as the page file has them.
    waitForEarlierPageEvents();
    EXPECT_FALSE(cellText(3, 0).contains(QStringLiteral("姓名：")));

    // Next on the last page does nothing and does not reload: of it and the previous page
    // after it, only the previous page loads.
    const auto loads = countLoads();
    click(QStringLiteral("KU_NextPage"));
    waitForEarlierPageEvents();
    // Together with the unchanged panel this shows that the click was ignored at once; the count
    // of loads further down would also reveal a late reload.
    EXPECT_FALSE(loading());
    EXPECT_EQ(panel(1), QStringLiteral("分页：3/3"));
    clickAndRebuild(QStringLiteral("KU_PrePage"));
    EXPECT_EQ(loads->size(), 1);
    EXPECT_EQ(panel(1), QStringLiteral("分页：2/3"));
}

TEST_F(MainPageTest, opensOnTheFirstCategoriesAndAllShowsEveryContact)
{
    addContacts(2);
    dm.AddFriendType(QStringLiteral("同事"));
    TPerson colleague;
    colleague.FieldNames = {QStringLiteral("姓名")};
    colleague.Values = {QStringLiteral("老王")};
    dm.AddFriend(colleague, dm.GetFriendTypeId(QStringLiteral("同事")));
    startAtMainPage();

    // Index 0 in both lists is the first stored category, so the colleague is not on the opening
    // page.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_MsgType').selectedIndex")).toInt(), 0);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendType').selectedIndex")).toInt(), 0);
    // The stored categories come first, followed by the two fixed entries for contacts without a
    // category and for all contacts.
    EXPECT_EQ(js(QStringLiteral("Array.from(document.getElementById('KU_FriendType').options).map(o=>o.text).join('|')"))
                  .toString(),
              QStringLiteral("朋友|同事|未分类|全部"));
    EXPECT_EQ(shownNames().mid(0, 2), (QStringList{QStringLiteral(" 姓名：2"), QStringLiteral(" 姓名：1")}));

    // Index 3 is the entry for all contacts, as two stored categories come before the two fixed
    // ones.
    choose(QStringLiteral("KU_FriendType"), 3);
    EXPECT_EQ(shownNames().mid(0, 3), (QStringList{QStringLiteral(" 姓名：老王"), QStringLiteral(" 姓名：2"),
                                                   QStringLiteral(" 姓名：1")}));
}

TEST_F(MainPageTest, noContactsAtAll)
{
    dm.AddMsgType(QStringLiteral("基本"));
    startAtMainPage();
    // An empty book still counts as one page, not as none.
    EXPECT_EQ(panel(1), QStringLiteral("分页：1/1"));
    // A filled row has a full-width colon between label and value, so its absence shows that
    // nothing was filled in.
    EXPECT_FALSE(cellText(1, 0).contains(QStringLiteral("：")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainPageTest, newContactInABookWithoutFields_pointsToTheFieldSettings)
{
    startProgram();
    logIn();
    // The form is tested before the panel is read, and the panel's 1/1 shows that the empty book
    // has been loaded.
    ASSERT_TRUE(waitUntil(
        [this] { return form->mainForm && panel(1) == QStringLiteral("分页：1/1"); }, 20000));
    settle();

    click(QStringLiteral("KU_NewManBtn"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("“选项设置”→“字段设置”"))) << boxes[0].text.toStdString();
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    // Without a field there is nothing to type into, so the page must not enter its input state.
    EXPECT_FALSE(form->mainForm->entering());
}

TEST_F(MainPageTest, atTheSmallestWindowThePageFitsItsWidthAndThePagingButtonsShow)
{
    addContacts(7);
    startAtMainPage();
    // The size asked for is below the minimum, and Qt raises it to the minimum size.
    form->resize(100, 100);
    EXPECT_EQ(form->size(), form->minimumSize());
    // The page learns its new width later than the widget does, so its layout can't be measured
    // straight away.
    ASSERT_TRUE(waitUntil(
        [this] { return js(QStringLiteral("innerWidth")).toInt() == form->CppWebBrowser1->width(); }, 5000));
    settle();
    // A scroll width above the client width would mean that the page scrolls sideways.
    EXPECT_TRUE(js(QStringLiteral("document.documentElement.scrollWidth <= document.documentElement.clientWidth"))
                    .toBool());
    for (const QString id : {QStringLiteral("KU_PrePage"), QStringLiteral("KU_NextPage")})
        EXPECT_TRUE(js(QStringLiteral("(r => r.left >= 0 && r.right <= document.documentElement.clientWidth)"
                                      "(document.getElementById('%1').getBoundingClientRect())")
                           .arg(id))
                        .toBool())
            << id.toStdString();
}

TEST_F(MainPageTest, fieldValuesWithMarkupShowAsText)
{
    dm.AddMsgType(QStringLiteral("基本"));
    dm.AddField(QStringLiteral("备注"), QStringLiteral("基本"), FieldType::Memo, 0);
    TPerson person;
    person.FieldNames = {QStringLiteral("备注")};
    // The value carries a tag, both kinds of quote and a closing script tag, so it would break out
    // of element text, a quoted attribute or a script string if it went in unescaped.
    person.Values = {QStringLiteral("<b>x</b> \"q\" '</script><script>document.title='hacked'</script>")};
    dm.AddFriend(person, 0);
    startAtMainPage();
    // The book has no contact category, so index 0 is the entry for contacts without one, which is
    // where the id 0 above puts this contact.
    choose(QStringLiteral("KU_FriendType"), 0);
    EXPECT_EQ(cellText(1, 0), QStringLiteral(" 备注：") + person.Values[0]);
    EXPECT_NE(js(QStringLiteral("document.title")).toString(), QStringLiteral("hacked"));
    // The text alone could match by accident, so the page must also hold no b element made from
    // the value.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').getElementsByTagName('b').length")).toInt(), 0);
}

TEST_F(MainPageTest, aFailedPageLoadIsShownAndTheProgramGoesOn)
{
    addContacts(3);
    // A field whose column has gone behind the catalogue's back: the search names a field the
    // catalogue knows, and the store fails the load.
    dm.AddMsgType(QStringLiteral("其它"));
    // The field gets a category of its own after the first one, so the opening page, which shows
    // the first category, still loads.
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("失踪"), QStringLiteral("其它"), FieldType::WideString, 10));
    {
        // The inner braces end the life of the connection object before removeDatabase, which Qt
        // requires to be called with no handle or query left on the connection.
        QSqlDatabase side =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        side.setDatabaseName(database.path());
        ASSERT_TRUE(side.open());
        ASSERT_TRUE(QSqlQuery(side).exec(QStringLiteral("ALTER TABLE 通讯录表 DROP COLUMN 失踪")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    startAtMainPage();
    TIniFile ini(configFilePath());
    ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QStringLiteral("失踪"));
    // The refresh makes the page take up the search field just written to the settings. The search
    // text is set afterwards, because a rebuilt page would lose it.
    clickAndRebuild(QStringLiteral("KU_RefreshBtn"));
    setValue(QStringLiteral("KU_SearchEd1"), QStringLiteral("x"));
    // Emptied so that the wait below can only be ended by a box from the search.
    boxes.clear();
    click(QStringLiteral("KU_SearchBtn"));
    ASSERT_TRUE(waitUntil([this] { return !boxes.empty(); }, 20000));
    EXPECT_EQ(boxes.back().text, QStringLiteral("获取记录操作失败！"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：搜索"));
    // After the failure a refresh must bring the contact list back, with the newest of the three
    // on top.
    clickAndRebuild(QStringLiteral("KU_RefreshBtn"));
    EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：3"));
}

TEST_F(MainPageTest, optionsDialogReloadsWhenClosedAndAboutBoxDoesNot)
{
    addContacts(1);
    startAtMainPage();
    const auto closeModalSoon = [](QString* title) {
        // The timer has to be started before the click, because a modal dialog holds up its caller
        // until it is closed. The title is written through the pointer, so the string must outlive
        // the timer. With no dialog open after half a second nothing is written.
        QTimer::singleShot(500, [title] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                *title = modal->windowTitle();
                modal->close();
            }
        });
    };
    QString title;
    // Of the About box and the options dialog after it, only the dialog reloads.
    const auto loads = countLoads();
    closeModalSoon(&title);
    click(QStringLiteral("KU_HelpBtn"));
    ASSERT_TRUE(waitUntil([&title] { return !title.isEmpty(); }, 10000));
    waitForEarlierPageEvents();
    EXPECT_FALSE(loading());
    EXPECT_EQ(title, QStringLiteral("青禾通讯录"));

    // Added while the page is open, so the new category can appear in the list only through the
    // reload.
    dm.AddMsgType(QStringLiteral("新分类"));
    reloadingAfter([&] {
        closeModalSoon(&title);
        click(QStringLiteral("KU_OptionSetupBtn"));
    });
    EXPECT_EQ(loads->size(), 1);
    // The string still holds the About box's title until the second dialog replaces it, so a
    // dialog that never opened would fail here.
    EXPECT_EQ(title, QStringLiteral("青禾通讯录选项设置"));
    EXPECT_EQ(js(QStringLiteral("Array.from(document.getElementById('KU_MsgType').options).map(o=>o.text).join('|')")).toString(),
              QStringLiteral("基本|新分类|全部"));
}

TEST_F(MainPageTest, aCategoryNamedWithOuterAndDoubleBlanksIsChosenAndEnteredUnderExactly)
{
    addContacts(1); // in "朋友"
    const QString spaced = QStringLiteral("  空  格  ");
    {
        // An older database holds the name; the store no longer takes it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(database.path());
        ASSERT_TRUE(db.open());
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO 联系人分类表 (类别名) VALUES (?)")));
        insert.addBindValue(spaced);
        ASSERT_TRUE(insert.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    const int spacedId = dm.GetFriendTypeId(spaced);
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名")};
    person.Values = {QStringLiteral("空格里的人")};
    ASSERT_TRUE(dm.AddFriend(person, spacedId));
    startAtMainPage();

    // Chosen with the keyboard as a user would: one step down from the first category reaches the
    // one with the blanks.
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_Down); });
    // HTML collapses runs of blanks, and an option's text property does too, so a name taken from
    // there would no longer match the stored one.
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), spaced);
    // Only the contact of that category: the other table stays as the page file has it.
    EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：空格里的人"));
    EXPECT_FALSE(cellText(2, 0).contains(QStringLiteral("姓名：")));

    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    // The choice must survive the reload into the input state, since the new contact is to be
    // entered under it.
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), spaced);
    // Puts the focus into the first input of the first table, so that the typed keys land in the
    // name field.
    QTest::mouseClick(pageWidget(), Qt::LeftButton, {},
                      centreOf(QStringLiteral("document.getElementById('KU_FriendList1').querySelector('input')")));
    typeKeys(QStringLiteral("新人"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_TRUE(boxes.empty());
    std::vector<TPerson> persons(TMainForm::PageSize);
    int page = 1;
    int pages = 1;
    // Read from the store by the category's id, so the result does not depend on how the page
    // shows the name.
    ASSERT_TRUE(dm.GetFriendPage(&persons, 0, spacedId, page, TMainForm::PageSize, pages));
    // The newest contact comes first, so the one just entered stands ahead of the one added in the
    // set-up.
    EXPECT_EQ(persons[0].Values, QStringList{QStringLiteral("新人")});
    EXPECT_EQ(persons[1].Values, QStringList{QStringLiteral("空格里的人")});
}
