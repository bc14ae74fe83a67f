#include "FieldTypes.h"
#include "PageFixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Three fields in "基本": 姓名 (text), 电话 (integer), 备注 (long text); contact categories
// "朋友" and "同事"; contacts typed in by the test through the page.
class EntryAndSearchTest : public PageFixture
{
protected:
    void SetUp() override
    {
        dm.AddMsgType(QStringLiteral("基本"));
        ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 50));
        ASSERT_TRUE(dm.AddField(QStringLiteral("电话"), QStringLiteral("基本"), FieldType::Integer, 0));
        ASSERT_TRUE(dm.AddField(QStringLiteral("备注"), QStringLiteral("基本"), FieldType::Memo, 0));
        dm.AddFriendType(QStringLiteral("朋友"));
        dm.AddFriendType(QStringLiteral("同事"));
    }

    void addContact(const QStringList& values, const QString& friendType = QStringLiteral("朋友"))
    {
        TPerson person;
        person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("备注")};
        person.Values = values;
        ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(friendType)));
    }

    // Types into the input of a contact table's row with real key events.
    void typeInto(int slot, int row, const QString& text)
    {
        ASSERT_TRUE(js(QStringLiteral("(function(){var i=document.getElementById('KU_FriendList%1')"
                                      ".rows[%2].cells[0].querySelector('input');"
                                      "if(!i)return false;i.focus();i.select();return true;})()")
                           .arg(slot)
                           .arg(row))
                        .toBool());
        QWidget* target = form->CppWebBrowser1->focusProxy();
        ASSERT_TRUE(target);
        if (text.isEmpty())
            QTest::keyClick(target, Qt::Key_Delete);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        waitIdle(100);
    }

    void typeSearch(int k, const QString& text) { setValue(QStringLiteral("KU_SearchEd%1").arg(k), text); }

    void setSearchSettings(const QStringList& fields, const QStringList& links)
    {
        TIniFile ini(configFilePath());
        for (int k = 0; k < fields.size(); ++k)
            ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件%1").arg(k + 1), fields[k]);
        for (int k = 0; k < links.size(); ++k)
            ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("link%1").arg(k + 1), links[k]);
    }

    void clickAndRebuild(const QString& id)
    {
        reloadingAfter([&] { click(id); });
    }

    QStringList stored(const QString& sql)
    {
        QStringList rows;
        const QString name = QUuid::createUuid().toString();
        {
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

    QStringList shownNames()
    {
        QStringList names;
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
    addContact({QStringLiteral("甲"), QStringLiteral("1"), QString()});
    startAtMainPage();
    clickAndRebuild(QStringLiteral("KU_NewManBtn"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：录入"));
    EXPECT_EQ(js(QStringLiteral("Array.from(document.getElementById('KU_FriendType').options).map(o=>o.text).join('|')")).toString(),
              QStringLiteral("朋友|同事"));
    // Every field of the category has an input, captions read 添加 / 取消.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').querySelectorAll('input').length")).toInt(), 3);
    EXPECT_EQ(cellText(1, 0, 1), QStringLiteral("添加"));
    EXPECT_EQ(cellText(1, 0, 2), QStringLiteral("取消"));

    // The edit and delete cells of the other slots do nothing meanwhile.
    for (int slot = 2; slot <= 5; ++slot) {
        click(QStringLiteral("KU_Edit%1").arg(slot));
        click(QStringLiteral("KU_Delete%1").arg(slot));
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：录入"));

    typeInto(1, 0, QStringLiteral("赵六"));
    js(QStringLiteral("var s=document.getElementById('KU_FriendType');s.selectedIndex=1;s.dispatchEvent(new Event('change'));"));
    waitIdle(500);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').querySelector('input').value")).toString(),
              QStringLiteral("赵六")); // no reload: the typed text stays

    clickAndRebuild(QStringLiteral("KU_Edit1"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 || '|' || coalesce(电话, 'NULL') || '|' || coalesce(备注, '') || '|' || "
                                    "类别ID FROM 通讯录表 WHERE 联系人ID = 2")),
              QStringList{QStringLiteral("赵六|NULL||%1").arg(dm.GetFriendTypeId(QStringLiteral("同事")))});
}

TEST_F(EntryAndSearchTest, typedTextsAreStoredAndShownExactly)
{
    addContact({QStringLiteral("旧"), QString(), QString()});
    startAtMainPage();
    const QStringList texts = {QStringLiteral("A&B"), QStringLiteral("<b>x</b>"), QStringLiteral("O'Brien"),
                               QStringLiteral("say \"hi\""), QStringLiteral("张三 &amp; 李四")};
    for (const QString& text : texts) {
        click(QStringLiteral("KU_Edit1"));
        EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));
        typeInto(1, 0, text);
        typeInto(1, 2, text);
        click(QStringLiteral("KU_Edit1"));
        EXPECT_TRUE(boxes.empty()) << text.toStdString();
        EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 FROM 通讯录表")), QStringList{text});
        EXPECT_EQ(stored(QStringLiteral("SELECT 备注 FROM 通讯录表")), QStringList{text});
        EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：") + text);
        EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    }
}

TEST_F(EntryAndSearchTest, editsSavedCancelledAndFailed)
{
    addContact({QStringLiteral("一"), QStringLiteral("1"), QStringLiteral("第一行\n第二行")});
    addContact({QStringLiteral("二"), QStringLiteral("2"), QString()});
    startAtMainPage();

    // Two rows in edit mode: the state text stays until the last one ends.
    click(QStringLiteral("KU_Edit1"));
    click(QStringLiteral("KU_Edit2"));
    EXPECT_EQ(form->mainForm->editCount(), 2);
    typeInto(1, 0, QStringLiteral("贰"));
    typeInto(2, 0, QStringLiteral("不要"));
    click(QStringLiteral("KU_Edit1"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));
    click(QStringLiteral("KU_Delete2")); // cancel
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    EXPECT_EQ(cellText(2, 0), QStringLiteral(" 姓名：一"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 FROM 通讯录表 ORDER BY 联系人ID")),
              (QStringList{QStringLiteral("一"), QStringLiteral("贰")}));
    // The long text with a line break, untouched in its one-line input, is kept whole.
    click(QStringLiteral("KU_Edit2"));
    typeInto(2, 1, QStringLiteral("5"));
    click(QStringLiteral("KU_Edit2"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 备注 FROM 通讯录表 WHERE 联系人ID = 1")),
              QStringList{QStringLiteral("第一行\n第二行")});

    // Letters into the integer field: the save fails, the typed texts and edit mode stay.
    click(QStringLiteral("KU_Edit1"));
    typeInto(1, 1, QStringLiteral("abc"));
    click(QStringLiteral("KU_Edit1"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("操作失败"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("修改失败，原因：'abc' is not a valid integer value for field '电话'")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').rows[1].querySelector('input').value")).toString(),
              QStringLiteral("abc"));
    EXPECT_EQ(stored(QStringLiteral("SELECT 电话 FROM 通讯录表 WHERE 联系人ID = 2")), QStringList{QStringLiteral("2")});
}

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
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{QStringLiteral("2")});

    answer = MsgBox::Answer::Ok;
    reloadingAfter([&] { click(QStringLiteral("KU_Delete1")); });
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 FROM 通讯录表")), QStringList{QStringLiteral("一")});
    EXPECT_EQ(cellText(1, 0), QStringLiteral(" 姓名：一"));
    click(QStringLiteral("KU_Delete5")); // an empty slot asks nothing
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(EntryAndSearchTest, searchTermsJoinByTheirLinks)
{
    for (const char* name : {"张三", "李四", "王五", "O'Brien", "50%"})
        addContact({QString::fromUtf8(name), QString(), QStringLiteral("备注") + QString::fromUtf8(name)});
    setSearchSettings({QStringLiteral("姓名"), QStringLiteral("备注"), QStringLiteral("姓名")}, {QStringLiteral("OR"), QStringLiteral("and")});
    startAtMainPage();
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_SearchBar').rows[0].cells[1].textContent")).toString(),
              QStringLiteral("姓名:"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_SearchBar').rows[0].cells[7].textContent")).toString(),
              QStringLiteral(":"));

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
        for (int k = 1; k <= 4; ++k)
            typeSearch(k, c.typed.value(k - 1));
        reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
        EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：搜索"));
        EXPECT_EQ(shownNames(), c.expected) << c.typed.join(QLatin1Char('|')).toStdString();
    }
    // The contact-category list was set to "全部".
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendType').selectedOptions[0].text")).toString(),
              QStringLiteral("全部"));
    clickAndRebuild(QStringLiteral("KU_RefreshBtn"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
}

TEST_F(EntryAndSearchTest, pinyinSearchFollowsItsSetting)
{
    for (const char* name : {"张三", "李四", "Zhang Wei"})
        addContact({QString::fromUtf8(name), QString(), QString()});
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();
    const auto searchFor = [this](const QString& text) {
        typeSearch(1, text);
        reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
        return shownNames();
    };
    EXPECT_EQ(searchFor(QStringLiteral("zs")), QStringList{QStringLiteral("张三")});
    EXPECT_EQ(searchFor(QStringLiteral("zhang")), (QStringList{QStringLiteral("Zhang Wei"), QStringLiteral("张三")}));

    TIniFile(configFilePath()).WriteString(QStringLiteral("搜索设置"), QStringLiteral("拼音搜索"), QStringLiteral("0"));
    EXPECT_EQ(searchFor(QStringLiteral("zs")), QStringList());
    EXPECT_EQ(searchFor(QStringLiteral("zhang")), QStringList{QStringLiteral("Zhang Wei")});
}

TEST_F(EntryAndSearchTest, secondSearchStartsAtThePageReachedClamped)
{
    for (int i = 1; i <= 12; ++i)
        addContact({QStringLiteral("人%1").arg(i), QString(), QString()});
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();
    typeSearch(1, QStringLiteral("人"));
    reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
    clickAndRebuild(QStringLiteral("KU_NextPage"));
    clickAndRebuild(QStringLiteral("KU_NextPage"));
    EXPECT_EQ(panel(1), QStringLiteral("分页：3/3"));
    typeSearch(1, QStringLiteral("人1")); // 人1, 人10, 人11, 人12: one page
    reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
    EXPECT_EQ(panel(1), QStringLiteral("分页：1/1"));
    EXPECT_EQ(form->mainForm->page(), 1); // browsing kept its own page
}

TEST_F(EntryAndSearchTest, searchDuringEntryAndDuringAnEdit)
{
    addContact({QStringLiteral("一"), QString(), QString()}, QStringLiteral("朋友"));
    addContact({QStringLiteral("二"), QString(), QString()}, QStringLiteral("同事"));
    setSearchSettings({QStringLiteral("姓名")}, {});
    startAtMainPage();

    // During an edit: mode and text change at once, the page does not reload.
    click(QStringLiteral("KU_Edit1"));
    js(QStringLiteral("document.body.dataset.marker = 'kept'"));
    click(QStringLiteral("KU_SearchBtn"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：搜索"));
    EXPECT_EQ(js(QStringLiteral("document.body.dataset.marker")).toString(), QStringLiteral("kept"));
    clickAndRebuild(QStringLiteral("KU_RefreshBtn"));

    // During entry the list has no "全部": the search keeps to the last contact category.
    clickAndRebuild(QStringLiteral("KU_NewManBtn"));
    reloadingAfter([&] { click(QStringLiteral("KU_SearchBtn")); });
    EXPECT_FALSE(form->mainForm->entering());
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("二")});
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendType').selectedOptions[0].text")).toString(),
              QStringLiteral("同事"));
}

TEST_F(EntryAndSearchTest, categoryChangesDuringAnEdit)
{
    addContact({QStringLiteral("一"), QString(), QString()});
    startAtMainPage();
    click(QStringLiteral("KU_Edit1"));
    typeInto(1, 0, QStringLiteral("改"));
    // The contact category only picks what the edit will write: no reload.
    js(QStringLiteral("var s=document.getElementById('KU_FriendType');s.selectedIndex=2;s.dispatchEvent(new Event('change'));"));
    waitIdle(500);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KU_FriendList1').querySelector('input').value")).toString(),
              QStringLiteral("改"));
    // The information category reloads: the edit ends unsaved.
    reloadingAfter([&] {
        js(QStringLiteral("var s=document.getElementById('KU_MsgType');s.selectedIndex=0;s.dispatchEvent(new Event('change'));"));
    });
    EXPECT_EQ(form->mainForm->editCount(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT 姓名 FROM 通讯录表")), QStringList{QStringLiteral("一")});
}

TEST_F(EntryAndSearchTest, awkwardValuesAndNames)
{
    ASSERT_TRUE(dm.AddField(QStringLiteral("value=x"), QStringLiteral("基本"), FieldType::WideString, 255));
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("备注"), QStringLiteral("value=x")};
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
