/*
 * Drives the address book's main page with synthesised mouse clicks, keys and scripted changes,
 * and checks what comes of them in three places: the page itself, read back through script, the
 * message boxes collected in `boxes`, and the rows in the database file. The base test class
 * prepares fields and contact categories; a test then adds contacts past the page, writes search
 * settings if it needs them, and opens the main page before it acts. Clicks that rebuild the page
 * are wrapped so that the test waits for the reload, while checks that nothing happened first let
 * earlier page events drain. A derived class swaps in a book with ready-made fields and settings
 * and reuses the same helpers.
 */
#include "BrowseSettings.h"
#include "FieldTypes.h"
#include "NewAddressBook.h"
#include "PageFixture.h"
#include "StarterSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

namespace {

// Three fields in "基本": 姓名 (text), 电话 (integer), 备注 (long text); contact categories
// "朋友" and "同事"; contacts typed in by the test through the page.
class EntryAndSearchTest : public PageFixture
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the three
    // fields and two contact categories. The order of creation matters as well: tests address
    // fields by row (姓名 0, 电话 1, 备注 2) and contact categories by list index (朋友 0, 同事 1).
    void SetUp() override
    {
        // The information category comes first, because each field added below names it as its
        // owner.
        dm.AddMsgType(QStringLiteral("基本"));
        ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 50));
        ASSERT_TRUE(dm.AddField(QStringLiteral("电话"), QStringLiteral("基本"), FieldType::Integer, 0));
        ASSERT_TRUE(dm.AddField(QStringLiteral("备注"), QStringLiteral("基本"), FieldType::Memo, 0));
        dm.AddFriendType(QStringLiteral("朋友"));
        dm.AddFriendType(QStringLiteral("同事"));
    }

    // Stores a contact straight through `dm`, without the page. Values are matched to field names
    // by position, so callers pass three values in the order 姓名, 电话, 备注. A failed assertion ends
    // only this helper, not the test that called it.
    void addContact(const QStringList& values, const QString& friendType = QStringLiteral("朋友"))
    {
        TPerson person;
        person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("备注")};
        person.Values = values;
        ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(friendType)));
    }

    // Clicks into the input (a memo's text area) of a contact table's row and types over what
    // it holds.
    void typeInto(int slot, int row, const QString& text)
    {
        // `%1` is the slot, counted from 1 as in the element ids, and `%2` the row, counted from 0
        // as in the DOM. The row's first cell holds an input or a text area only while that slot
        // is being edited or filled in.
        const QString input = QStringLiteral("document.getElementById('KU_FriendList%1').rows[%2]"
                                             ".cells[0].querySelector('input, textarea')")
                                  .arg(slot)
                                  .arg(row);
        // Checked before any position is asked for: a slot that is not in edit mode has no input,
        // and the click would have no target.
        ASSERT_TRUE(js(input + QStringLiteral(" !== null")).toBool());
        const QPoint at = centreOf(input);
        // The number equals the inputs the callback sends, here a click and Ctrl+A. Selecting
        // everything makes the typed text replace the old value instead of being inserted into it.
        sendInput(2, [&] {
            QTest::mouseClick(pageWidget(), Qt::LeftButton, {}, at);
            QTest::keyClick(pageWidget(), Qt::Key_A, Qt::ControlModifier);
        });
        // Typing nothing would leave the selected old text in place, so an empty value needs a
        // Delete key of its own.
        if (text.isEmpty())
            sendInput(1, [this] { QTest::keyClick(pageWidget(), Qt::Key_Delete); });
        typeKeys(text);
    }

    // Puts the text into search box `k`, counted from 1 to 4, through `setValue` rather than by
    // key presses. Tests about typing or pasting itself go through the keyboard instead.
    void typeSearch(int k, const QString& text) { setValue(QStringLiteral("KU_SearchEd%1").arg(k), text); }

    // Writes the search fields and the links between them. Keys count from 1, so `fields[0]`
    // becomes 条件1, and link1 joins the first term to the second. Keys beyond the given lists are
    // left as they are, not cleared.
    void setSearchSettings(const QStringList& fields, const QStringList& links)
    {
        TIniFile ini(configFilePath());
        for (int k = 0; k < fields.size(); ++k)
            ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件%1").arg(k + 1), fields[k]);
        for (int k = 0; k < links.size(); ++k)
            ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("link%1").arg(k + 1), links[k]);
    }

    // For clicks that have to rebuild the page. Where a click must leave the page standing, tests
    // call `click` alone and then check that nothing is loading.
    void clickAndRebuild(const QString& id)
    {
        reloadingAfter([&] { click(id); });
    }

    // Reads the database file over a connection of its own, so it sees what was really committed
    // and not what the program holds in memory. Only the first column is returned, which is why
    // the queries join columns with `||`; a NULL among them turns the whole text NULL and it comes
    // back empty, hence `coalesce` where a field may be unset.
    QStringList stored(const QString& sql)
    {
        QStringList rows;
        // A fresh name for every call, since adding a connection under a name already in use would
        // replace the existing one.
        const QString name = QUuid::createUuid().toString();
        {
            // The inner block destroys the query and the database handle before the connection is
            // removed; Qt warns that the connection is still in use if either is alive at that
            // point.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(database.path());
            db.open();
            QSqlQuery query(db);
            query.exec(sql);
            while (query.next())
                rows << query.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    // Returns the names on the current page from slot 1 downwards. In the base class's book a page
    // takes contacts by ascending ID but shows them in reverse: with three contacts slot 1 holds
    // ID 3, and with seven the first page shows 5, 4, 3, 2, 1 and the second 7, 6. The expected
    // lists in the tests follow that order.
    QStringList shownNames()
    {
        QStringList names;
        // A slot counts when it is marked as filled or its first line starts with the name
        // caption, so empty slots add nothing to the list. The four characters cut off are the
        // space, the two of 姓名 and the full-width colon.
        for (int slot = 1; slot <= TMainForm::PageSize; ++slot)
            if (js(QStringLiteral("document.getElementById('KU_FriendList%1').classList.contains('filled')").arg(slot)).toBool() ||
                cellText(slot, 0).startsWith(QStringLiteral(" 姓名：")))
                names << cellText(slot, 0).mid(4);
        return names;
    }
};

} // namespace

TEST_F(EntryAndSearchTest, newContactIsTypedAndSavedInTheCategoryChosenDuringEntry)
{
    // 甲 gets ID 1 and 乙 ID 2, so the contact typed in later is ID 3, the one the final query asks
    // for.
    addContact({QStringLiteral("甲"), QStringLiteral("1"), QString()});
    addContact({QStringLiteral("乙"), QStringLiteral("2"), QString()});
    startAtMainPage();
    // Entry takes over slot 1: its edit cell then saves and its delete cell cancels.
    clickAndRebuild(QStringLiteral("KU_NewManBtn"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：录入"));
    EXPECT_EQ(js(QStringLiteral("Array.from(document.getElementById('KU_FriendType').options).map(o=>o.text).join('|')")).toString(),
              QStringLiteral("朋友|同事"));
    // Every field of the category has an input, captions read 添加 / 取消.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').querySelectorAll('input,"
                                " textarea').length"))
                  .toInt(),
              3);
    EXPECT_EQ(cellText(1, 0, 1), QStringLiteral("添加"));
    EXPECT_EQ(cellText(1, 0, 2), QStringLiteral("取消"));

    // The edit and delete cells of the other slots do nothing meanwhile, the second slot's
    // contact's too.
    ASSERT_EQ(form->mainForm->persons().at(1).FriendId, 1);
    // Index 1 of `persons()` is slot 2, as the vector counts from 0. The assertion before this
    // loop makes sure a real contact sits there; on an empty slot the clicks would prove nothing.
    for (int slot = 2; slot <= 5; ++slot) {
        click(QStringLiteral("KU_Edit%1").arg(slot));
        click(QStringLiteral("KU_Delete%1").arg(slot));
    }
    // The clicks must have been handled before anything is checked, or the expectations below
    // would hold merely because it is too early.
    waitForEarlierPageEvents();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->mainForm->editCount(), 0);
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：录入"));

    // Choosing the contact category does not reload: only the save after it does.
    const auto loads = countLoads();
    typeInto(1, 0, QStringLiteral("赵六"));
    // Setting `selectedIndex` from script fires no event in a browser, so the change event is sent
    // by hand. Index 1 is 同事.
    js(QStringLiteral("var s=document.getElementById('KU_FriendType');s.selectedIndex=1;s.dispatchEvent(new Event('change'));"));
    waitForEarlierPageEvents();
    EXPECT_FALSE(loading());
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').querySelector('input').value")).toString(),
              QStringLiteral("赵六"));

    // In entry mode this cell is the save button. The load counter started before the category was
    // changed, so a count of 1 shows that the save alone reloaded the page.
    clickAndRebuild(QStringLiteral("KU_Edit1"));
    EXPECT_EQ(loads->size(), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    // 电话 was left untouched and has to be stored as NULL, not as 0 or an empty text. The memo may
    // be NULL or empty; `coalesce` makes both look the same.
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || coalesce(电话, 'NULL') || '|' || coalesce(备注, '') || '|' || "
                                    "类别ID FROM 通讯录表 WHERE 联系人ID = 3")),
              QStringList{QStringLiteral("赵六|NULL||%1").arg(dm.GetFriendTypeId(QStringLiteral("同事")))});
}

TEST_F(EntryAndSearchTest, typedAndUntouchedTextsAreStoredAndShownExactly)
{
    // The engine leaves "<" unescaped inside a value; the untouched memo also has a line break.
    const QString untouched = QStringLiteral("用 <input> 标签\n第二行 value=\"x\" & <input value=y>");
    // The phone is left empty here and filled in the first round below. From then on the expected
    // row differs between rounds in the name alone.
    addContact({QStringLiteral("旧"), QString(), untouched});
    startAtMainPage();
    const QStringList texts = {QStringLiteral("A&B"), QStringLiteral("<b>x</b>"), QStringLiteral("O'Brien"),
                               QStringLiteral("say \"hi\""), QStringLiteral("张三 &amp; 李四"),
                               QStringLiteral("Tom <input> tag"), QStringLiteral("a <input value=b"),
                               QStringLiteral("<input value=x>"), QStringLiteral("value=\"v\" value='w' >")};
    // All nine texts go into the same contact one after another, so each round also starts with
    // the previous awkward text sitting in the input. The memo passes through nine saves without
    // being typed in and must come out unchanged every time.
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        mouseClick(QStringLiteral("KU_Edit1"));
        EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));
        typeInto(1, 0, text);
        typeInto(1, 1, QStringLiteral("7"));
        // The second click on the same cell saves. Neither click is wrapped in a wait for a
        // reload, because editing exchanges the content of the slot in place.
        mouseClick(QStringLiteral("KU_Edit1"));
        EXPECT_TRUE(boxes.empty());
        // For the first text the row reads `A&B|7|` followed by the untouched memo. The entities
        // and quotes needed to show a value in markup must not find their way into the database.
        EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 电话 || '|' || 备注 FROM 通讯录表")),
                  QStringList{text + QStringLiteral("|7|") + untouched});
        EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：") + text);
        EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    }

    // A new contact typed in arrives whole too.
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    typeInto(1, 0, QStringLiteral("Tom <input> tag"));
    // 电话 stays empty for this contact and is therefore NULL, so the query below leaves it out;
    // joined in, it would blank the whole result.
    typeInto(1, 2, QStringLiteral("a <input value=b"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 备注 FROM 通讯录表 WHERE 联系人ID = 2")),
              QStringList{QStringLiteral("Tom <input> tag|a <input value=b")});
}

TEST_F(EntryAndSearchTest, editsSavedCancelledAndFailed)
{
    // 二 is added last and so stands in slot 1, 一 in slot 2. Edits in slot 1 therefore change ID 2,
    // and those in slot 2 change ID 1.
    addContact({QStringLiteral("一"), QStringLiteral("1"), QStringLiteral("第一行\n第二行")});
    addContact({QStringLiteral("二"), QStringLiteral("2"), QString()});
    startAtMainPage();

    // Two rows in edit mode: the state text stays until the last one ends.
    click(QStringLiteral("KU_Edit1"));
    click(QStringLiteral("KU_Edit2"));
    // Both slots are in edit mode at the same time, each with its own typed text. Saving one must
    // neither save nor discard the other.
    EXPECT_EQ(form->mainForm->editCount(), 2);
    typeInto(1, 0, QStringLiteral("贰"));
    typeInto(2, 0, QStringLiteral("不要"));
    click(QStringLiteral("KU_Edit1"));
    // One edit has been saved and the other is still open, so the status text must not fall back
    // to browsing yet.
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));
    click(QStringLiteral("KU_Delete2")); // cancel
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    // The cancelled text 不要 is gone from the card, and the query below shows that it did not reach
    // the database either.
    EXPECT_EQ(cellText(2, 0), QStringLiteral(" 姓名：一"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 FROM 通讯录表 ORDER BY 联系人ID")),
              (QStringList{QStringLiteral("一"), QStringLiteral("贰")}));
    // The long text with a line break, untouched in its one-line input, is kept whole.
    click(QStringLiteral("KU_Edit2"));
    // Only the phone is typed over, which makes the save run while the memo keeps the value it was
    // loaded with.
    typeInto(2, 1, QStringLiteral("5"));
    click(QStringLiteral("KU_Edit2"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 备注 FROM 通讯录表 WHERE 联系人ID = 1")),
              QStringList{QStringLiteral("第一行\n第二行")});

    // Letters into the integer field: the save fails, the typed texts and edit mode stay.
    click(QStringLiteral("KU_Edit1"));
    // The field takes integers, so the value is rejected when it is saved, not while it is being
    // typed.
    typeInto(1, 1, QStringLiteral("abc"));
    click(QStringLiteral("KU_Edit1"));
    // First box of the whole test: the two saves and the cancel before it raised none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("操作失败"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("修改失败，原因：'abc' is not a valid integer value for field '电话'")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').rows[1].querySelector('input').value")).toString(),
              QStringLiteral("abc"));
    // The old phone number 2 of contact 二 survives the failed save.
    EXPECT_EQ(stored(QStringLiteral("SELECT 电话 FROM 通讯录表 WHERE 联系人ID = 2")), QStringList{QStringLiteral("2")});
}

// A save writes the fields typed over: what another copy of the program, or a sync, wrote
// meanwhile in the others stays.
TEST_F(EntryAndSearchTest, anEditKeepsWhatAnotherCopyWroteMeanwhileInTheFieldsNotTypedOver)
{
    addContact({QStringLiteral("一"), QStringLiteral("1"), QStringLiteral("旧的备注")});
    startAtMainPage();
    // From here on the page holds the values as they were loaded: phone 1 and the old memo. A save
    // that wrote every field would put them back over the changes made below.
    click(QStringLiteral("KU_Edit1"));
    typeInto(1, 0, QStringLiteral("壹"));
    {
        // A second data module on the same file plays the other copy. It lives only inside this
        // block, so it is gone before the page saves.
        TDM other(database.path());
        other.open();
        std::vector<TPerson> persons(1);
        persons[0].FriendId = 1;
        // Just these two fields are named, so the other copy leaves 姓名 alone. The two writers
        // touch different columns of the same row, and both changes must survive.
        persons[0].FieldNames = {QStringLiteral("电话"), QStringLiteral("备注")};
        persons[0].Values = {QStringLiteral("2"), QStringLiteral("手机上改的")};
        ASSERT_TRUE(other.ModifyFriend(&persons, 0, dm.GetFriendTypeId(QStringLiteral("朋友"))));
    }
    click(QStringLiteral("KU_Edit1"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 电话 || '|' || 备注 FROM 通讯录表")),
              QStringList{QStringLiteral("壹|2|手机上改的")});
    // The card shows phone 2 although the page was loaded with 1, so the saved slot is filled from
    // the stored row and not from what the page remembered.
    EXPECT_EQ(cellText(1, 1), QStringLiteral(" 电话：2"));
}

// A text longer than its field is refused with the reason, never cut: the typed text stays in
// its input for the user to correct and nothing is stored. Characters count as the field's size
// does, a rare character once.
TEST_F(EntryAndSearchTest, textsLongerThanTheirFieldsAreRefusedAndStayTyped)
{
    // Added after the three fields of the base class, the phone number with its size of 6 becomes
    // the fourth row, index 3. `addContact` does not fill it.
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("手机"), QStringLiteral("基本"), FieldType::WideString, 6));
    addContact({QStringLiteral("旧"), QString(), QString()});
    // Leading and trailing blanks, angle brackets, both kinds of quotes and a character outside
    // the basic plane: each could get lost or be altered when the page is asked to give back a
    // refused text.
    const QString odd = QStringLiteral(" <欧阳> \"娜娜\" O'Neil 𠀀 ");
    // Lengthens the odd text to the wanted number of characters. It counts code points, so the
    // rare character counts once; the text itself has 20, and 30 more are inserted to reach 50.
    // They go in after the blank and the `<`, which leaves both ends of the text as they were.
    const auto padded = [&odd](int characters) {
        QString text = odd;
        while (text.toUcs4().size() < characters)
            text.insert(2, QChar(u'名'));
        return text;
    };
    const QString name62 = padded(62);
    const QString name50 = padded(50);
    ASSERT_EQ(name50.size(), 51); // the rare character takes two UTF-16 units
    const QString input = QStringLiteral(
        "document.getElementById('KU_FriendList1').rows[%1].querySelector('input').value");
    const auto typed = [&](int row) { return js(input.arg(row)).toString(); };
    // Clears the boxes after checking them, so each refusal is expected as the only one. Its
    // assertion leaves just the lambda; the test carries on.
    const auto expectRefused = [&](const QString& reason) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("操作失败"));
        EXPECT_TRUE(boxes[0].text.startsWith(reason)) << boxes[0].text.toStdString();
        boxes.clear();
    };
    startAtMainPage();

    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    // Both values are too long, 62 for 50 and 12 for 6. The box must name 姓名, the field that comes
    // first; 手机 gets its turn once the name fits.
    typeInto(1, 0, name62);
    typeInto(1, 3, QStringLiteral("010-87654321"));
    mouseClick(QStringLiteral("KU_Edit1"));
    expectRefused(QStringLiteral("增加新联系人失败，原因：“姓名”最多 50 个字符，这个值有 62 个"));
    EXPECT_EQ(typed(0), name62);
    EXPECT_EQ(typed(3), QStringLiteral("010-87654321"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：录入"));

    // Exactly 50 characters are allowed. In UTF-16 units the text has 51, so a check on
    // `QString::size` would refuse it wrongly.
    typeInto(1, 0, name50);
    mouseClick(QStringLiteral("KU_Edit1"));
    expectRefused(QStringLiteral("增加新联系人失败，原因：“手机”最多 6 个字符，这个值有 12 个"));
    EXPECT_EQ(typed(0), name50);
    // Still just the contact added at the start: neither refused attempt left a partial row
    // behind.
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表")),
              QStringList{QStringLiteral("1")});

    // Six characters, exactly the size of the field, so this save has to succeed and reload the
    // page.
    typeInto(1, 3, QStringLiteral("876543"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_TRUE(boxes.empty());
    // Compares the whole name, with the blanks at both ends, so trimming would show up here as
    // well.
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 手机 FROM 通讯录表 WHERE 联系人ID = 2")),
              QStringList{name50 + QStringLiteral("|876543")});

    // An edit is refused the same way and stays in edit mode.
    mouseClick(QStringLiteral("KU_Edit1"));
    // The contact just saved has ID 2 and stands in slot 1. Seven characters are one too many for
    // the field.
    typeInto(1, 3, QStringLiteral("1234567"));
    mouseClick(QStringLiteral("KU_Edit1"));
    expectRefused(QStringLiteral("修改失败，原因：“手机”最多 6 个字符，这个值有 7 个"));
    EXPECT_EQ(typed(3), QStringLiteral("1234567"));
    EXPECT_EQ(typed(0), name50);
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 手机 FROM 通讯录表 WHERE 联系人ID = 2")),
              QStringList{name50 + QStringLiteral("|876543")});
}

// Covers both answers to the question and a slot without a contact. `answer` is what the replaced
// message box returns, so it has to be set before the click that raises the box.
TEST_F(EntryAndSearchTest, deleteConfirmedAndCancelled)
{
    addContact({QStringLiteral("一"), QString(), QString()});
    addContact({QStringLiteral("二"), QString(), QString()});
    startAtMainPage();
    answer = MsgBox::Answer::Cancel;
    click(QStringLiteral("KU_Delete1"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("确定删除此联系人吗？"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("询问"));
    EXPECT_EQ(boxes[0].buttons, MsgBox::Buttons::OkCancel);
    // Cancelled, so both contacts are still there.
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{QStringLiteral("2")});

    answer = MsgBox::Answer::Ok;
    // Only a confirmed deletion reloads the page. Slot 1 held 二, the later of the two, and 一 moves
    // up into its place.
    reloadingAfter([&] { click(QStringLiteral("KU_Delete1")); });
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 FROM 通讯录表")), QStringList{QStringLiteral("一")});
    EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：一"));
    click(QStringLiteral("KU_Delete5")); // an empty slot asks nothing
    waitForEarlierPageEvents();
    // One box for the cancelled and one for the confirmed deletion; `boxes` is not cleared in
    // between, so the empty slot would show up as a third.
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(EntryAndSearchTest, aDoubleClickOnDeleteAsksOnceAndDeletesAtMostTheChosenContact)
{
    // Seven contacts leave two for a second page. The first page holds IDs 1 to 5 with 5 in slot
    // 1, and once 5 is deleted ID 6 moves into that slot. A second click reaching the reloaded
    // page would then hit the wrong contact.
    for (int i = 1; i <= 7; ++i)
        addContact({QStringLiteral("人%1").arg(i), QString(), QString()});
    startAtMainPage();
    answer = MsgBox::Answer::Cancel;
    mouseDoubleClick(QStringLiteral("KU_Delete1"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{QStringLiteral("7")});

    answer = MsgBox::Answer::Ok;
    reloadingAfter([&] { mouseDoubleClick(QStringLiteral("KU_Delete1")); });
    // Gives a late second click time to take effect before the checks, so that a second box or a
    // second deletion would be noticed.
    settle();
    // One box for each double-click, the cancelled and the confirmed one.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(stored(QStringLiteral("SELECT group_concat(联系人ID) FROM 通讯录表")),
              QStringList{QStringLiteral("1,2,3,4,6,7")});
}

TEST_F(EntryAndSearchTest, aPageTurnQueuedBehindTheDeleteBoxWaitsForItAndNeverHitsTheReloadedPage)
{
    // Twelve contacts make three pages, so there is a next page to turn to before and after the
    // deletion. Slot 1 of the first page holds ID 5.
    for (int i = 1; i <= 12; ++i)
        addContact({QStringLiteral("人%1").arg(i), QString(), QString()});
    startAtMainPage();
    // The canned answers return at once and would leave no time in which a click could queue up
    // behind the box.
    MsgBox::setAnswerer(nullptr); // real boxes with their own event loops

    // Answers the real box with the button of that text once the page turn clicked behind it
    // has come in, and notes whether the page was reloaded meanwhile.
    QString button;
    bool reloadedWhileOpen = false;
    QTimer watcher;
    // A real box runs an event loop of its own inside the click's handling, so the test code below
    // does not get control back until it closes. The timer keeps firing within that loop and
    // answers from there.
    watcher.setInterval(50);
    // Captures by reference: `button` is given a new text before each of the two runs, and the
    // same watcher then presses the other button.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        // Marked before any waiting is done, so that a later tick of the timer does not answer the
        // same box again.
        box->setProperty("answered", true);
        // The page turn has come in and waits behind the box.
        EXPECT_TRUE(waitUntil([this] { return form->browser->hasEventsWaiting(); }, 10000));
        // The old page must still carry its stale mark and the page number must still be 1. If
        // either has changed, something reloaded or turned the page while the question was open.
        reloadedWhileOpen = !js(QStringLiteral("document.body.dataset.stale === '1'")).toBool() ||
                            form->mainForm->page() != 1;
        for (QAbstractButton* choice : box->buttons())
            if (choice->text() == button)
                QTest::mouseClick(choice, Qt::LeftButton);
    });
    watcher.start();
    // Both positions are worked out beforehand, so the two clicks can follow each other directly,
    // with no script call between them while the box opens.
    const QPoint deleteCell = centreOf(byId(QStringLiteral("KU_Delete1")));
    const QPoint nextPage = centreOf(byId(QStringLiteral("KU_NextPage")));
    const auto deleteThenTurnPage = [&] {
        QTest::mouseClick(pageWidget(), Qt::LeftButton, {}, deleteCell);
        QTest::mouseClick(pageWidget(), Qt::LeftButton, {}, nextPage);
    };

    // Cancelled: the page turn runs once the box is closed.
    button = QStringLiteral("取消");
    reloadingAfter(deleteThenTurnPage);
    EXPECT_FALSE(reloadedWhileOpen);
    // The turn was held back, not lost: page 2 is shown, and the cancelled deletion has removed
    // nobody.
    EXPECT_EQ(form->mainForm->page(), 2);
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{QStringLiteral("12")});
    // Back to page 1, where slot 1 again holds contact 5 and the watcher's check of the page
    // number is valid for the second run.
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_PrePage")); });

    // Confirmed: the chosen contact goes, and the turn aimed at the page the deletion reloaded
    // is dropped.
    button = QStringLiteral("确定");
    reloadingAfter(deleteThenTurnPage);
    // The dropped page turn would come in after the deletion's reload; waiting here makes sure it
    // would be seen.
    settle();
    EXPECT_FALSE(reloadedWhileOpen);
    EXPECT_EQ(form->mainForm->page(), 1);
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表 WHERE 联系人ID = 5")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{QStringLiteral("11")});
}

TEST_F(EntryAndSearchTest, underAllAnEditKeepsTheContactsCategoryAndANewContactTakesTheFirst)
{
    // The contact belongs to 同事 while 朋友 is the first category, so an edit that wrote the first
    // one by default would show in the stored ID.
    addContact({QStringLiteral("甲"), QString(), QString()}, QStringLiteral("同事"));
    startAtMainPage();
    // The End key picks the last option, which is 全部.
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_End); });
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("全部"));
    mouseClick(QStringLiteral("KU_Edit1"));
    typeInto(1, 0, QStringLiteral("甲改"));
    mouseClick(QStringLiteral("KU_Edit1"));
    EXPECT_TRUE(boxes.empty());
    // 全部 is a view and not a category a contact can have, so the save must leave the stored
    // category ID alone.
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 类别ID FROM 通讯录表")),
              QStringList{QStringLiteral("甲改|%1").arg(dm.GetFriendTypeId(QStringLiteral("同事")))});

    // Entry offers no "全部": the first category is shown chosen and the new contact gets it.
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("朋友"));
    typeInto(1, 0, QStringLiteral("乙"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 类别ID FROM 通讯录表 WHERE 联系人ID = 2")),
              QStringList{QStringLiteral("乙|%1").arg(dm.GetFriendTypeId(QStringLiteral("朋友")))});
}

TEST_F(EntryAndSearchTest, aSearchTextLongerThanTheEngineTakesIsRefusedAndThePageStays)
{
    addContact({QStringLiteral("张三"), QString(), QString()});
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();
    // Pasted: nobody types 20,000 characters.
    QGuiApplication::clipboard()->setText(QString(20000, QChar(u'长')));
    mouseClick(QStringLiteral("KU_SearchEd1"));
    sendInput(1, [this] { QTest::keyClick(pageWidget(), Qt::Key_V, Qt::ControlModifier); });
    // Makes sure the paste has arrived in full; a shorter text might be searched for without any
    // warning, and the test would fail for the wrong reason.
    ASSERT_EQ(value(QStringLiteral("KU_SearchEd1")).size(), 20000);

    // A mark on the live document. A reload would replace the document and the mark with it, so
    // finding it afterwards proves the page stayed.
    js(QStringLiteral("document.body.dataset.marker = 'kept'"));
    mouseClick(QStringLiteral("KU_SearchBtn"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("警告"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("姓名")) && boxes[0].text.contains(QStringLiteral("60000")))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(form->mainForm->searching());
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    EXPECT_EQ(js(QStringLiteral("document.body.dataset.marker")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：张三"));
}

TEST_F(EntryAndSearchTest, searchTermsJoinByTheirLinks)
{
    // The memo repeats the name, so either field can find a contact and the cases can combine
    // terms on different fields.
    for (const char* name : {"张三", "李四", "王五", "O'Brien", "50%"})
        addContact({QString::fromUtf8(name), QString(), QStringLiteral("备注") + QString::fromUtf8(name)});
    // Boxes 1 to 3 search 姓名, 备注 and 姓名; link1 is OR and link2 a lower-case "and", which must work
    // like AND. The fourth box has no field, and its label is therefore just a colon.
    setSearchSettings({QStringLiteral("姓名"), QStringLiteral("备注"), QStringLiteral("姓名")}, {QStringLiteral("OR"), QStringLiteral("and")});
    startAtMainPage();
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_SearchBar').rows[0].cells[1].textContent")).toString(),
              QStringLiteral("姓名:"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_SearchBar').rows[0].cells[7].textContent")).toString(),
              QStringLiteral(":"));

    // Entry k - 1 of `typed` goes into box k. An empty term drops out together with its link: with
    // box 1 empty, the second case asks for 王 in the memo and 王 in the name. The third wants 王 in
    // the memo but 张 in the name, which no contact has. A lone % acts as a wildcard and finds all
    // five.
    const struct
    {
        QStringList typed;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("张"), QStringLiteral("李")}, {QStringLiteral("李四"), QStringLiteral("张三")}},         // link1 OR
        {{QString(), QStringLiteral("王"), QStringLiteral("王")}, {QStringLiteral("王五")}},                     // term 1 absent, "and"
        {{QString(), QStringLiteral("王"), QStringLiteral("张")}, {}},                                           // AND binds
        {{QStringLiteral("'")}, {QStringLiteral("O'Brien")}},                                                   // quote literally
        {{QStringLiteral("%")}, {QStringLiteral("50%"), QStringLiteral("O'Brien"), QStringLiteral("王五"), QStringLiteral("李四"), QStringLiteral("张三")}},
    };
    for (const auto& c : cases) {
        // All four boxes are set in every round, since texts from the last search are still in
        // them. `value` returns an empty string past the end of a short list, which clears the
        // rest.
        for (int k = 1; k <= 4; ++k)
            typeSearch(k, c.typed.value(k - 1));
        reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
        EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：搜索"));
        EXPECT_EQ(shownNames(), c.expected) << c.typed.join(QLatin1Char('|')).toStdString();
    }
    // The contact-category list was set to "全部".
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendType').selectedOptions[0].text")).toString(),
              QStringLiteral("全部"));
    // Refreshing ends the search and returns to browsing.
    clickAndRebuild(QStringLiteral("KU_RefreshBtn"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
}

TEST_F(EntryAndSearchTest, typedContactsAreFoundByPinyinAsTheSettingSays)
{
    // IDs 1 and 2. The contact typed in next gets ID 3 and slot 1, which pushes 李四 down to slot 3,
    // the slot edited below.
    for (const char* name : {"李四", "Zhang Wei"})
        addContact({QString::fromUtf8(name), QString(), QString()});
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();
    // One contact typed as new, one edited: each is found by the readings of what was typed.
    clickAndRebuild(QStringLiteral("KU_NewManBtn"));
    typeInto(1, 0, QStringLiteral("张三"));
    clickAndRebuild(QStringLiteral("KU_Edit1"));
    ASSERT_EQ(cellText(3, 0), QStringLiteral(" 姓名：李四"));
    click(QStringLiteral("KU_Edit3"));
    // 曾 has more than one reading; as a surname it is zeng, and the search below expects that one.
    typeInto(3, 0, QStringLiteral("曾国藩"));
    click(QStringLiteral("KU_Edit3"));
    EXPECT_TRUE(boxes.empty());

    // Goes through the page each time, so a search also picks up settings that were changed since
    // the last one.
    const auto searchFor = [this](const QString& text) {
        typeSearch(1, text);
        reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
        return shownNames();
    };
    // The initials of the new name are enough. The next search spells a name out with a blank in
    // it, and "ls" must find nobody, because the readings of 李四 have to go when the name is
    // replaced.
    EXPECT_EQ(searchFor(QStringLiteral("zs")), QStringList{QStringLiteral("张三")});
    EXPECT_EQ(searchFor(QStringLiteral("zeng guofan")), QStringList{QStringLiteral("曾国藩")});
    EXPECT_EQ(searchFor(QStringLiteral("ls")), QStringList());
    // 张三 is found by its reading and Zhang Wei by its letters, whatever their case.
    EXPECT_EQ(searchFor(QStringLiteral("zhang")), (QStringList{QStringLiteral("张三"), QStringLiteral("Zhang Wei")}));

    // Written while the page is open: the next search has to heed it without a restart. "zs" then
    // finds nothing, while "zhang" still matches plain text.
    TIniFile(configFilePath()).WriteString(QStringLiteral("搜索设置"), QStringLiteral("拼音搜索"), QStringLiteral("0"));
    EXPECT_EQ(searchFor(QStringLiteral("zs")), QStringList());
    EXPECT_EQ(searchFor(QStringLiteral("zhang")), QStringList{QStringLiteral("Zhang Wei")});
}

TEST_F(EntryAndSearchTest, secondSearchStartsAtThePageReachedClamped)
{
    // Twelve contacts at five a page make three pages, the 3/3 expected below.
    for (int i = 1; i <= 12; ++i)
        addContact({QStringLiteral("人%1").arg(i), QString(), QString()});
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();
    typeSearch(1, QStringLiteral("人"));
    reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
    // Turns the pages of the result, not those of browsing. The two positions are kept apart, as
    // the last check shows.
    clickAndRebuild(QStringLiteral("KU_NextPage"));
    clickAndRebuild(QStringLiteral("KU_NextPage"));
    EXPECT_EQ(panel(1), QStringLiteral("分页：3/3"));
    typeSearch(1, QStringLiteral("人1")); // 人1, 人10, 人11, 人12: one page
    reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
    // The new result has just four contacts and one page, so the starting page 3 is brought down
    // to 1.
    EXPECT_EQ(panel(1), QStringLiteral("分页：1/1"));
    EXPECT_EQ(form->mainForm->page(), 1); // browsing kept its own page
}

TEST_F(EntryAndSearchTest, searchDuringEntryAndDuringAnEdit)
{
    // One contact in each category, so the names shown tell which category the search kept to.
    addContact({QStringLiteral("一"), QString(), QString()}, QStringLiteral("朋友"));
    addContact({QStringLiteral("二"), QString(), QString()}, QStringLiteral("同事"));
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();

    // During an edit: mode and text change at once, the page does not reload; only the
    // refresh after it does.
    click(QStringLiteral("KU_Edit1"));
    const auto loads = countLoads();
    // Nothing was typed into the search box: what matters is the change of mode, not the result.
    click(QStringLiteral("KU_SearchBtn"));
    waitForEarlierPageEvents();
    EXPECT_FALSE(loading());
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：搜索"));
    clickAndRebuild(QStringLiteral("KU_RefreshBtn"));
    // The counter was started before the search was clicked, so the single load belongs to the
    // refresh.
    EXPECT_EQ(loads->size(), 1);

    // During entry the list has no "全部": the search keeps to the last contact category.
    clickAndRebuild(QStringLiteral("KU_NewManBtn"));
    reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
    EXPECT_FALSE(form->mainForm->entering());
    // 同事 is the last of the two categories offered during entry, so its only contact 二 is found
    // and 一 is not.
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("二")});
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendType').selectedOptions[0].text")).toString(),
              QStringLiteral("同事"));
}

TEST_F(EntryAndSearchTest, searchOnAFieldRenamedMeanwhileWarnsOnceAndBrowses)
{
    addContact({QStringLiteral("张三"), QString(), QString()});
    addContact({QStringLiteral("李四"), QString(), QString()});
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();
    typeSearch(1, QStringLiteral("张"));
    reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
    ASSERT_EQ(shownNames(), QStringList{QStringLiteral("张三")});

    // Renamed as the options dialog does it while the search is on.
    ASSERT_TRUE(dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("名字"),
                               QStringLiteral("基本"), FieldType::WideString, 50));
    // Changes the contact category and waits for the reload, which runs the active search again
    // with the field name it was started with.
    const auto chooseFriendType = [&](int index) {
        reloadingAfter([&] {
            js(QStringLiteral("var s=document.getElementById('KU_FriendType');s.selectedIndex=%1;"
                              "s.dispatchEvent(new Event('change'));")
                   .arg(index));
        });
    };
    // Both contacts are in 朋友, index 0. The search still refers to 姓名, a field that no longer
    // exists, so the program has to warn, leave the search and list both contacts.
    chooseFriendType(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(boxes[0].icon, MsgBox::Icon::Warning);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("“姓名”"))) << boxes[0].text.toStdString();
    EXPECT_FALSE(form->mainForm->searching());
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    EXPECT_EQ(shownNames().size(), 2);

    // Browsing goes on without another box.
    chooseFriendType(1);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(EntryAndSearchTest, categoryChangesDuringAnEdit)
{
    // Stored as 一 throughout: nothing in this test saves the edit, as the last query confirms.
    addContact({QStringLiteral("一"), QString(), QString()});
    startAtMainPage();
    click(QStringLiteral("KU_Edit1"));
    typeInto(1, 0, QStringLiteral("改"));
    // The contact category only picks what the edit will write: no reload.
    const auto loads = countLoads();
    js(QStringLiteral("var s=document.getElementById('KU_FriendType');s.selectedIndex=2;s.dispatchEvent(new Event('change'));"));
    waitForEarlierPageEvents();
    EXPECT_FALSE(loading());
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').querySelector('input').value")).toString(),
              QStringLiteral("改"));
    // The information category reloads: the edit ends unsaved.
    reloadingAfter([&] {
        // Index 0 may already be selected; the change event alone is what sets off the reload.
        js(QStringLiteral("var s=document.getElementById('KU_MsgType');s.selectedIndex=0;s.dispatchEvent(new Event('change'));"));
    });
    // Counted since before the contact category was changed, so one load in total means that the
    // first change caused none.
    EXPECT_EQ(loads->size(), 1);
    EXPECT_EQ(form->mainForm->editCount(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 FROM 通讯录表")), QStringList{QStringLiteral("一")});
}

TEST_F(EntryAndSearchTest, awkwardValuesAndNames)
{
    // A field name that looks like an HTML attribute and needs quoting in SQL. It is the fourth
    // field and therefore row 3.
    ASSERT_TRUE(dm.AddField(QStringLiteral("value=x"), QStringLiteral("基本"), FieldType::WideString, 255));
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("备注"), QStringLiteral("value=x")};
    // The memo is far longer than what an input usually holds. It is not typed over, and its
    // length after the save shows whether it was cut.
    person.Values = {QStringLiteral("长"), QString(10000, QLatin1Char('x')), QStringLiteral("v")};
    ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(QStringLiteral("朋友"))));
    startAtMainPage();
    click(QStringLiteral("KU_Edit1"));
    typeInto(1, 3, QStringLiteral("新"));
    click(QStringLiteral("KU_Edit1"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(stored(QStringLiteral("SELECT length(备注) FROM 通讯录表")), QStringList{QStringLiteral("10000")});
    EXPECT_EQ(stored(QStringLiteral("SELECT \"value=x\" FROM 通讯录表")), QStringList{QStringLiteral("新")});
}

// The search boxes keep what was typed while its result is shown; a box without a field says
// where to choose one.
TEST_F(EntryAndSearchTest, searchTextsStayWhileTheResultIsShownAndBoxesWithoutAFieldSaySo)
{
    for (const char* name : {"张三", "李四", "O'Brien <x>"})
        addContact({QString::fromUtf8(name), QString(), QString()});
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();
    const QString hint = QStringLiteral("在 选项设置 → 其它设置 中选择搜索字段");
    const auto placeholder = [this](int k) {
        return js(byId(QStringLiteral("KU_SearchEd%1").arg(k)) + QStringLiteral(".placeholder"))
            .toString();
    };
    // Box 1 has a field and so needs no hint; the other three have none.
    EXPECT_EQ(placeholder(1), QString());
    for (int k = 2; k <= 4; ++k)
        EXPECT_EQ(placeholder(k), hint) << k;

    // Quote and angle bracket have to survive the way back into the box after the reload, not just
    // the search itself.
    const QString typed = QStringLiteral("O'Brien <x");
    mouseClick(QStringLiteral("KU_SearchEd1"));
    typeKeys(typed);
    // Box 3 has no field, so its text takes no part in the search: the result is the one contact
    // that box 1 finds. The text must stay in the box all the same.
    mouseClick(QStringLiteral("KU_SearchEd3"));
    typeKeys(QStringLiteral("张"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_SearchBtn")); });
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("O'Brien <x>")});
    EXPECT_EQ(value(QStringLiteral("KU_SearchEd1")), typed);
    EXPECT_EQ(value(QStringLiteral("KU_SearchEd3")), QStringLiteral("张"));
    // Still there on the next reload of the result, gone once browsing again.
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_MsgType"), Qt::Key_End); });
    EXPECT_EQ(value(QStringLiteral("KU_SearchEd1")), typed);
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_RefreshBtn")); });
    EXPECT_EQ(value(QStringLiteral("KU_SearchEd1")), QString());
    EXPECT_EQ(placeholder(2), hint);
}

TEST_F(EntryAndSearchTest, aNewContactIsTypedAtOnceAndItsMemoTakesShiftEnter)
{
    startAtMainPage();
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    // The cursor is in the first field: typing goes there without a click.
    typeKeys(QStringLiteral("王五"));
    // Enter alone moves on to the next field; with Shift it adds a line in the memo. The first two
    // plain presses lead from 姓名 to 电话 and on to 备注.
    const auto pressEnter = [this](Qt::KeyboardModifiers modifiers) {
        sendInput(1, [&] { QTest::keyClick(pageWidget(), Qt::Key_Return, modifiers); });
    };
    pressEnter(Qt::NoModifier);
    typeKeys(QStringLiteral("5"));
    pressEnter(Qt::NoModifier);
    EXPECT_EQ(js(QStringLiteral("document.activeElement.tagName")).toString(),
              QStringLiteral("TEXTAREA"));
    const QString memo =
        QStringLiteral("document.getElementById('KU_FriendList1').querySelector('textarea')");
    // Measured while the memo is still empty, as the base line for the growth checked further
    // down.
    const int oneLineHigh = js(memo + QStringLiteral(".offsetHeight")).toInt();
    typeKeys(QStringLiteral("第一行"));
    for (int line = 2; line <= 5; ++line) {
        pressEnter(Qt::ShiftModifier);
        typeKeys(QStringLiteral("第%1行").arg(line));
    }
    // Grown with its text: every line shows, none hides behind a scroll bar.
    EXPECT_GT(js(memo + QStringLiteral(".offsetHeight")).toInt(), oneLineHigh);
    // `scrollHeight` is the height of the content and `clientHeight` that of the visible part, so
    // a difference above 0 would mean hidden lines.
    EXPECT_LE(js(memo + QStringLiteral(".scrollHeight - ") + memo + QStringLiteral(".clientHeight"))
                  .toInt(),
              0);
    pressEnter(Qt::NoModifier); // moves on, adds no line
    EXPECT_NE(js(QStringLiteral("document.activeElement.tagName")).toString(),
              QStringLiteral("TEXTAREA"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_TRUE(boxes.empty());
    const QString lines = QStringLiteral("第一行\n第2行\n第3行\n第4行\n第5行");
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || 电话 || '|' || 备注 FROM 通讯录表")),
              QStringList{QStringLiteral("王五|5|") + lines});

    // Edited, the memo shows its lines in its text area and keeps them; a leading blank line
    // and markup-like text survive too.
    mouseClick(QStringLiteral("KU_Edit1"));
    EXPECT_EQ(js(memo + QStringLiteral(".value")).toString(), lines);
    // Emptied with the Delete key, after which the cursor is still in the text area and the keys
    // below go there.
    typeInto(1, 2, QString());
    // A line break before any text, so the stored value has to begin with a newline.
    pressEnter(Qt::ShiftModifier);
    typeKeys(QStringLiteral("</textarea> & <b>"));
    mouseClick(QStringLiteral("KU_Edit1"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(stored(QStringLiteral("SELECT 备注 FROM 通讯录表")),
              QStringList{QStringLiteral("\n</textarea> & <b>")});
}

TEST_F(EntryAndSearchTest, aNewContactWithEveryFieldEmptyIsRefused)
{
    startAtMainPage();
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    // Blanks alone count as empty, so both rounds must be refused in the same way and leave entry
    // open.
    for (const QString& typed : {QString(), QStringLiteral("  ")}) {
        typeInto(1, 0, typed);
        boxes.clear();
        mouseClick(QStringLiteral("KU_Edit1"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("操作取消"));
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("联系人的各项都是空的，没有保存。请至少填写一项。"));
        EXPECT_TRUE(form->mainForm->entering());
        EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：录入"));
        EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表")),
                  QStringList{QStringLiteral("0")});
    }
    // One field is enough.
    typeInto(1, 2, QStringLiteral("只有备注"));
    // The name input still holds the two blanks from the last round; the memo alone makes the
    // contact worth saving.
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_EQ(stored(QStringLiteral("SELECT 备注 FROM 通讯录表")),
              QStringList{QStringLiteral("只有备注")});
}

// Contacts without a category are listed under 未分类; under 全部 each card names its category.
TEST_F(EntryAndSearchTest, uncategorisedContactsAreListedAndCardsUnderAllNameTheirCategory)
{
    addContact({QStringLiteral("甲"), QString(), QString()}, QStringLiteral("朋友"));
    TPerson imported;
    imported.FieldNames = {QStringLiteral("姓名")};
    imported.Values = {QStringLiteral("乙")};
    // Category ID 0 stands for no category; the edit further down must store 0 again, not the
    // first category.
    ASSERT_TRUE(dm.AddFriend(imported, 0)); // as an import without categories stores it
    addContact({QStringLiteral("丙"), QString(), QString()}, QStringLiteral("同事"));
    startAtMainPage();
    EXPECT_EQ(js(QStringLiteral("Array.from(document.getElementById('KU_FriendType').options).map("
                                "o=>o.text).join('|')"))
                  .toString(),
              QStringLiteral("朋友|同事|未分类|全部"));
    EXPECT_EQ(rowCount(1), 3); // three fields, no category line in a category's own list

    // One step at a time from 朋友 over 同事 to 未分类. Each step reloads the page, so each is waited for
    // on its own.
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_Down); });
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_Down); });
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("未分类"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("乙")});
    // An edit there keeps the contact where it was.
    mouseClick(QStringLiteral("KU_Edit1"));
    typeInto(1, 0, QStringLiteral("乙改"));
    mouseClick(QStringLiteral("KU_Edit1"));
    EXPECT_EQ(
        stored(QStringLiteral("SELECT 姓名 || '|' || 类别ID FROM 通讯录表 WHERE 联系人ID = 2")),
        QStringList{QStringLiteral("乙改|0")});

    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_End); });
    EXPECT_EQ(shownNames(),
              (QStringList{QStringLiteral("丙"), QStringLiteral("乙改"), QStringLiteral("甲")}));
    // The category line follows the three fields, at row index 3. The empty object stands in for a
    // row that is not there, so that a card without the line fails the comparison instead of
    // raising a script error.
    const QString categoryLine =
        QStringLiteral("(document.getElementById('KU_FriendList%1').rows[3]||{}).textContent");
    EXPECT_EQ(js(categoryLine.arg(1)).toString(), QStringLiteral(" 联系人类别：同事"));
    EXPECT_EQ(js(categoryLine.arg(2)).toString(), QStringLiteral(" 联系人类别：未分类"));
    EXPECT_EQ(js(categoryLine.arg(3)).toString(), QStringLiteral(" 联系人类别：朋友"));
}

// A contact entered from 全部 is saved in the category chosen during entry, and the list stays
// on 全部, at the page that shows it. Cancelled, the entry leaves the list as it was.
TEST_F(EntryAndSearchTest, aNewContactStartedFromAllIsShownThere)
{
    // Six contacts, one more than a page holds, so that 全部 has two pages and it matters which one
    // is shown after saving.
    for (int i = 1; i <= 6; ++i)
        addContact({QStringLiteral("人%1").arg(i), QString(), QString()}, QStringLiteral("同事"));
    startAtMainPage();
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_End); });
    ASSERT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("全部"));
    ASSERT_EQ(panel(1), QStringLiteral("分页：1/2"));

    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("朋友"));
    // In entry mode the delete cell cancels. It asks nothing and stores nothing, but it does
    // reload the page.
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Delete1")); });
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("全部"));
    EXPECT_EQ(panel(1), QStringLiteral("分页：1/2"));

    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    typeKeys(QStringLiteral("新人"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("全部"));
    // The new contact has ID 7 and belongs on the second page, where it stands before ID 6;
    // staying on page 1 would hide it.
    EXPECT_EQ(panel(1), QStringLiteral("分页：2/2"));
    EXPECT_EQ(shownNames().value(0), QStringLiteral("新人"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 类别ID FROM 通讯录表 WHERE 姓名 = '新人'")),
              QStringList{QString::number(dm.GetFriendTypeId(QStringLiteral("朋友")))});

    // Started from 同事 and saved into 朋友: the list follows the contact.
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_Home); });
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_Down); });
    ASSERT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("同事"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_NewManBtn")); });
    typeKeys(QStringLiteral("又一人"));
    js(QStringLiteral(
        "var s=document.getElementById('KU_FriendType');s.selectedIndex=0;s.dispatchEvent(new "
        "Event('change'));"));
    // The change of category has to reach the program before the save does, or the contact could
    // be stored under 同事.
    waitForEarlierPageEvents();
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("朋友"));
    EXPECT_EQ(shownNames().value(0), QStringLiteral("又一人"));
}

// The categories chosen are there again at the next login when the settings remember them,
// and the first of each otherwise.
TEST_F(EntryAndSearchTest, chosenCategoriesAreRememberedAcrossLoginsOnlyWhenAsked)
{
    // A second information category is needed so that a remembered choice can be told apart from
    // the default first one.
    dm.AddMsgType(QStringLiteral("工作"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("单位"), QStringLiteral("工作"), FieldType::WideString, 50));
    addContact({QStringLiteral("甲"), QString(), QString()}, QStringLiteral("同事"));
    // The run without remembering comes first, while no earlier run of this test has had the
    // setting switched on.
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        // Written before the page starts, so the setting is in place for the first login as well
        // as for the closing of the window and the second login.
        TIniFile(configFilePath())
            .WriteString(QStringLiteral("浏览"), QStringLiteral("记住上次的分类"),
                         remember ? QStringLiteral("1") : QStringLiteral("0"));
        startAtMainPage();
        reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_MsgType"), Qt::Key_Down); });
        reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_Down); });
        ASSERT_EQ(selectedOption(QStringLiteral("KU_MsgType")), QStringLiteral("工作"));
        ASSERT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("同事"));
        form.reset(); // the window closes

        startAtMainPage();
        EXPECT_EQ(selectedOption(QStringLiteral("KU_MsgType")),
                  remember ? QStringLiteral("工作") : QStringLiteral("基本"));
        EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")),
                  remember ? QStringLiteral("同事") : QStringLiteral("朋友"));
        // Remembered, the list shows 同事 with 甲, whose card starts with 姓名 even under 工作. Otherwise
        // it shows 朋友, which has no contacts, and slot 1 is empty.
        EXPECT_EQ(cellText(1, 0), remember ? QStringLiteral(" 姓名：甲") : QString());
        form.reset();
    }
}

namespace {

// A book made as the first-start dialog makes it with "使用常用字段", and its settings.
class StarterBookTest : public EntryAndSearchTest
{
protected:
    // Replaces the base class's `SetUp` without calling it, so 基本 and its three fields are not
    // created. `addContact` relies on those fields and on `dm`; tests here use
    // `addStarterContact`.
    void SetUp() override
    {
        // The file has to exist before `starter` opens it below; the constructor has merely been
        // given the path.
        store::createAddressBook(starterPath, TempDatabase::kUser, TempDatabase::kPassword,
                                 store::StarterContent::CommonFields);
        writeStarterSettingsTo(configFilePath());
        starter.open();
        // Makes the page work on the starter book instead of the one behind `dm`.
        DM = &starter;
    }

    // Fills three of the common fields by name, and takes the category ID from the starter book
    // itself, because IDs belong to the book they were read from.
    void addStarterContact(const QString& name, const QString& mobile, const QString& firm)
    {
        TPerson person;
        person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("手机"),
                             QStringLiteral("单位")};
        person.Values = {name, mobile, firm};
        ASSERT_TRUE(starter.AddFriend(person, starter.GetFriendTypeId(QStringLiteral("朋友"))));
    }

    // The order of these members matters. The path is built from the folder and the data module
    // from the path, and on destruction the module goes first, before the folder and the file in
    // it are removed.
    QTemporaryDir folder;
    const QString starterPath = folder.filePath(QStringLiteral("ZeDeriza.mdb"));
    TDM starter{starterPath};
};

} // namespace

TEST_F(StarterBookTest, findsByNameAndPinyinInTheFirstBoxAndByFirmInTheThird)
{
    addStarterContact(QStringLiteral("张三"), QStringLiteral("13800001111"),
                      QStringLiteral("青禾"));
    addStarterContact(QStringLiteral("李四"), QStringLiteral("13900002222"),
                      QStringLiteral("红星"));
    addStarterContact(QStringLiteral("王五"), QString(), QStringLiteral("青禾"));
    startAtMainPage();
    // No hint in any of the four boxes means that the starter settings gave each of them a field.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(js(byId(QStringLiteral("KU_SearchEd%1").arg(k)) + QStringLiteral(".placeholder"))
                      .toString(),
                  QString());

    // Empties all boxes first, because the texts of the last search are still in them and would
    // take part in the next one.
    const auto search = [this](int box, const QString& text) {
        for (int k = 1; k <= 4; ++k)
            setValue(QStringLiteral("KU_SearchEd%1").arg(k), QString());
        mouseClick(QStringLiteral("KU_SearchEd%1").arg(box));
        typeKeys(text);
        reloadingAfter([&] { mouseClick(QStringLiteral("KU_SearchBtn")); });
        EXPECT_EQ(value(QStringLiteral("KU_SearchEd%1").arg(box)), text);
        return shownNames();
    };
    EXPECT_EQ(search(1, QStringLiteral("张三")), QStringList{QStringLiteral("张三")});
    EXPECT_EQ(search(1, QStringLiteral("zs")), QStringList{QStringLiteral("张三")});
    // Part of the number is enough to find the contact.
    EXPECT_EQ(search(2, QStringLiteral("2222")), QStringList{QStringLiteral("李四")});
    EXPECT_EQ(search(3, QStringLiteral("青禾")),
              (QStringList{QStringLiteral("王五"), QStringLiteral("张三")}));
    // Two boxes find either, listed by name as such a book browses.
    mouseClick(QStringLiteral("KU_SearchEd1"));
    // Box 3 still holds 青禾 from the last call, since the lambda that clears the boxes is not used
    // here. The search is therefore for 李 or 青禾, and the three names come in the order of their
    // readings: li, wang, zhang.
    typeKeys(QStringLiteral("李"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_SearchBtn")); });
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("李四"), QStringLiteral("王五"),
                                         QStringLiteral("张三")}));
}

// Renders the README's pictures of the pages: run with --gtest_also_run_disabled_tests,
// QINGHE_SCREENSHOT_DIR set to the folder to write and LANG=zh_CN.UTF-8.
TEST_F(StarterBookTest, DISABLED_screenshots)
{
    const QDir target(qEnvironmentVariable("QINGHE_SCREENSHOT_DIR"));
    ASSERT_TRUE(target.exists());
    // Waits, then grabs the whole window. A picture that cannot be written is reported, but the
    // remaining ones are still made.
    const auto save = [&](const QString& name) {
        QTest::qWait(500); // the engine's next frame
        EXPECT_TRUE(form->grab().save(target.filePath(name)));
    };
    const struct
    {
        const char* name;
        const char* mobile;
        const char* firm;
    } contacts[] = {
        {"张三", "13800001111", "青禾科技"},   {"李四", "13900002222", "红星机械"},
        {"阿明", "13700003333", "青禾科技"},   {"Bob", "13600004444", "Example Ltd."},
        {"王小明", "13500005555", "北京大学"}, {"曾国藩", "13400006666", "湘军"},
        {"钱一", "13300007777", "青禾科技"},
    };
    for (const auto& contact : contacts)
        addStarterContact(QString::fromUtf8(contact.name), QString::fromUtf8(contact.mobile),
                          QString::fromUtf8(contact.firm));
    // The page opens on 全部, as a user left it, each card naming its category.
    TIniFile settings(configFilePath());
    // Has to be stored before the program starts, as the remembered choice is applied when the
    // main page opens.
    keepCategories(settings, {starter.GetMsgTypeId(QStringLiteral("基本资料")), 0});
    // Starting, filling in the user name and logging in are separate steps here, so that the login
    // page can be pictured in between.
    startProgram();
    setValue(QStringLiteral("KU_LoginName"), TempDatabase::kUser);
    save(QStringLiteral("login.png"));
    logIn();
    waitForMainPage();
    form->resize(form->width(), 1000); // room for every card of the page
    settle();
    save(QStringLiteral("main.png"));
    mouseClick(QStringLiteral("KU_SearchEd3"));
    typeKeys(QStringLiteral("青禾"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_SearchBtn")); });
    // Three of the seven contacts, 张三, 阿明 and 钱一, work at 青禾科技. The check keeps a picture of a
    // wrong result from being written.
    ASSERT_EQ(shownNames().size(), 3);
    save(QStringLiteral("main-search.png"));
}
