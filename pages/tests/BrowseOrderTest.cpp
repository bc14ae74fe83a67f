#include "BrowseSettings.h"
#include "FieldTypes.h"
#include "PageFixture.h"

namespace {

// One field, 姓名, and the contact category 朋友 the page opens on.
class BrowseOrderTest : public PageFixture
{
protected:
    void SetUp() override
    {
        dm.AddMsgType(QStringLiteral("基本"));
        ASSERT_TRUE(
            dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 50));
        dm.AddFriendType(QStringLiteral("朋友"));
        for (const QString& name :
             {QStringLiteral("李四"), QStringLiteral("张三"), QStringLiteral("阿明"),
              QStringLiteral("Bob"), QStringLiteral("王小明"), QStringLiteral("钱一"),
              QStringLiteral("钱二"), QStringLiteral("曾国藩")}) {
            TPerson person;
            person.FieldNames = {QStringLiteral("姓名")};
            person.Values = {name};
            ASSERT_TRUE(dm.AddFriend(person, 1));
        }
    }

    void browseByName()
    {
        TIniFile ini(configFilePath());
        setBrowseOrder(ini, BrowseOrder::Name);
    }

    // The names the cards show, top to bottom.
    QStringList shownNames()
    {
        QStringList names;
        for (int slot = 1; slot <= TMainForm::PageSize; ++slot) {
            const QString text = cellText(slot, 0);
            if (text.startsWith(QStringLiteral(" 姓名：")))
                names << text.mid(4);
        }
        return names;
    }

    // Clicks into the go-to box and types the text, keeping the box's focus.
    void typePageNumber(const QString& text)
    {
        const QPoint at = centreOf(byId(QStringLiteral("KU_GoPageEd")));
        sendInput(1, [&] { QTest::mouseClick(pageWidget(), Qt::LeftButton, {}, at); });
        typeKeys(text);
    }
};

TEST_F(BrowseOrderTest, byNameTheIndexAndTheGoToBoxReachEveryPage)
{
    browseByName();
    startAtMainPage();
    EXPECT_EQ(shownNames(),
              (QStringList{QStringLiteral("阿明"), QStringLiteral("Bob"), QStringLiteral("李四"),
                           QStringLiteral("钱二"), QStringLiteral("钱一")}));
    EXPECT_EQ(panel(1), QStringLiteral("分页：1/2"));

    // 曾 reads zeng as a surname, so Z opens on 曾国藩, with 张三 after him.
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Letter_Z")); });
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("王小明"), QStringLiteral("曾国藩"),
                                         QStringLiteral("张三")}));
    EXPECT_EQ(form->mainForm->page(), 2);
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Letter_B")); });
    EXPECT_EQ(form->mainForm->page(), 1);

    // Enter ends the typing like Tab; the button goes too; outer blanks do not matter.
    typePageNumber(QStringLiteral(" 2 "));
    reloadingAfter([&] { QTest::keyClick(pageWidget(), Qt::Key_Return); });
    EXPECT_EQ(form->mainForm->page(), 2);
    EXPECT_EQ(panel(1), QStringLiteral("分页：2/2"));
    typePageNumber(QStringLiteral("1"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_GoPageBtn")); });
    EXPECT_EQ(form->mainForm->page(), 1);
    EXPECT_EQ(shownNames().value(0), QStringLiteral("阿明"));
}

TEST_F(BrowseOrderTest, aPageNumberThatIsNoneIsRefusedAndThePageStays)
{
    browseByName();
    startAtMainPage();
    for (const QString& typed :
         {QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("<2>"), QStringLiteral("一")}) {
        boxes.clear();
        typePageNumber(typed);
        const auto loads = countLoads();
        mouseClick(QStringLiteral("KU_GoPageBtn"));
        waitForEarlierPageEvents();
        ASSERT_EQ(boxes.size(), 1u) << typed.toStdString();
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("页码“%1”无效：请输入 1 到 2 之间的整数。").arg(typed));
        EXPECT_TRUE(loads->isEmpty());
        EXPECT_EQ(value(QStringLiteral("KU_GoPageEd")), typed);
        setValue(QStringLiteral("KU_GoPageEd"), QString());
    }
    EXPECT_EQ(form->mainForm->page(), 1);
}

TEST_F(BrowseOrderTest, settingsWithoutAnOrderBrowseAsEntered)
{
    startAtMainPage();
    EXPECT_EQ(form->mainForm->order(), BrowseOrder::Entry);
    // Page 1 holds the oldest five, the newest of them first.
    EXPECT_EQ(shownNames(),
              (QStringList{QStringLiteral("王小明"), QStringLiteral("Bob"), QStringLiteral("阿明"),
                           QStringLiteral("张三"), QStringLiteral("李四")}));
    // The index needs the name order: it says so and leaves the page as it is.
    const auto loads = countLoads();
    mouseClick(QStringLiteral("KU_Letter_Z"));
    waitForEarlierPageEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("按姓名")));
    EXPECT_TRUE(loads->isEmpty());
}

} // namespace
