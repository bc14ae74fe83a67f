/*
 * Checks the two kinds of category, for contacts and for information fields, through the same
 * operations: add, list, look up, rename and delete. The kinds differ in how failure shows.
 * Reading throws StoreError for both, a failed write returns false for both, but only the
 * information categories also send a report. Tests therefore check reports after the contact calls
 * and before the information calls. sideQuery sets up rows that dm's own methods would not write
 * and confirms what the tables hold.
 */
#include "StoreError.h"
#include "StoreFixture.h"

using CategoriesTest = StoreFixture;

namespace {

// Starts from an empty list because GetFriendTypeList appends. A StoreError passes through to the
// caller, which the failure test depends on.
QStringList friendTypes(TDM& dm)
{
    QStringList list;
    dm.GetFriendTypeList(&list);
    return list;
}

QStringList msgTypes(TDM& dm)
{
    QStringList list;
    dm.GetMsgTypeList(&list);
    return list;
}

} // namespace

// Uses names that would break or change a statement if they were pasted into its text: quotes, a
// keyword and a digit.
TEST_F(CategoriesTest, namesTravelAsParameters)
{
    const QStringList names = {QStringLiteral("O'Brien"), QStringLiteral("a \"b\" c"),
                               QStringLiteral("select"), QStringLiteral("0"), QStringLiteral("同事")};
    for (const QString& name : names) {
        ASSERT_TRUE(dm.AddFriendType(name));
        ASSERT_TRUE(dm.AddMsgType(name));
    }
    EXPECT_EQ(friendTypes(dm), names);
    EXPECT_EQ(msgTypes(dm), names);
    // IDs count from 1 in the order of adding, so the fourth name, "0", has ID 4. A lookup that
    // took the text for a number would not find it.
    EXPECT_EQ(dm.GetFriendTypeId(QStringLiteral("0")), 4);
    EXPECT_EQ(dm.GetMsgTypeId(QStringLiteral("O'Brien")), 1);

    ASSERT_TRUE(dm.RenameFriendType(QStringLiteral("O'Brien"), QStringLiteral("O'Neil")));
    // Renaming changes the row in place: the new name has the ID of the old one, so contacts that
    // refer to it stay in their category.
    EXPECT_EQ(dm.GetFriendTypeId(QStringLiteral("O'Neil")), 1);
    ASSERT_TRUE(dm.DeleteMsgType(QStringLiteral("a \"b\" c")));
    EXPECT_EQ(msgTypes(dm).size(), names.size() - 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(CategoriesTest, listsAppendToWhatTheListHolds)
{
    dm.AddFriendType(QStringLiteral("家人"));
    QStringList list = {QStringLiteral("全部")};
    dm.GetFriendTypeList(&list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("全部"), QStringLiteral("家人")}));
    // A null list is accepted and ignored; the test passes as long as the call returns normally.
    dm.GetFriendTypeList(nullptr);
}

// Names need not be unique. A lookup gives the ID of the first row with the name, and -1 when
// there is none, which includes the null string.
TEST_F(CategoriesTest, idLookups)
{
    dm.AddFriendType(QStringLiteral("同名"));
    dm.AddFriendType(QStringLiteral("同名"));
    EXPECT_EQ(dm.GetFriendTypeId(QString()), -1);
    EXPECT_EQ(dm.GetFriendTypeId(QStringLiteral("没有")), -1);
    EXPECT_EQ(dm.GetMsgTypeId(QStringLiteral("没有")), -1);
    EXPECT_EQ(dm.GetFriendTypeId(QStringLiteral("同名")), 1);
    // Delete and rename act on every row of the name.
    dm.RenameFriendType(QStringLiteral("同名"), QStringLiteral("新名"));
    EXPECT_EQ(friendTypes(dm), (QStringList{QStringLiteral("新名"), QStringLiteral("新名")}));
    dm.DeleteFriendType(QStringLiteral("新名"));
    EXPECT_TRUE(friendTypes(dm).isEmpty());
}

// Success means that the statement ran, not that it found a row, so a caller cannot learn from
// true that the category existed. The final list also shows that renaming did not create "x".
TEST_F(CategoriesTest, unknownNamesDeleteAndRenameNothing)
{
    dm.AddMsgType(QStringLiteral("工作"));
    EXPECT_TRUE(dm.DeleteMsgType(QStringLiteral("没有")));
    EXPECT_TRUE(dm.RenameMsgType(QStringLiteral("没有"), QStringLiteral("x")));
    EXPECT_TRUE(dm.DeleteFriendType(QStringLiteral("没有")));
    EXPECT_EQ(msgTypes(dm), QStringList{QStringLiteral("工作")});
}

TEST_F(CategoriesTest, contactCategoryWithContactsIsNotDeleted)
{
    dm.AddFriendType(QStringLiteral("家人"));
    // ID 1 is the category just added. The row is written on the side, so the refusal comes from
    // what the table holds and not from anything dm has noted.
    sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID) VALUES (1)"));
    EXPECT_FALSE(dm.DeleteFriendType(QStringLiteral("家人")));
    EXPECT_TRUE(reports.empty()); // silent
    EXPECT_EQ(friendTypes(dm), QStringList{QStringLiteral("家人")});
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{QStringLiteral("1")});

    // With the contact gone the same call succeeds, which shows that the contact was the sole
    // obstacle.
    sideQuery(QStringLiteral("DELETE FROM 通讯录表"));
    EXPECT_TRUE(dm.DeleteFriendType(QStringLiteral("家人")));
    EXPECT_TRUE(friendTypes(dm).isEmpty());
}

TEST_F(CategoriesTest, informationCategoryWithFieldsIsNotDeletedAndReported)
{
    dm.AddMsgType(QStringLiteral("基本"));
    // The assignment row alone is enough to block the deletion; no such field is added to the
    // contact table. 分类ID 1 is the category created above.
    sideQuery(QStringLiteral("INSERT INTO 资料分类对照表 (字段名, 分类ID, 显示次序) VALUES ('姓名', 1, 0)"));
    EXPECT_FALSE(dm.DeleteMsgType(QStringLiteral("基本")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].caption, QStringLiteral("操作失败"));
    EXPECT_EQ(reports[0].text, QStringLiteral("删除分类失败，原因：此资料分类下还有字段，不能删除"));
    EXPECT_EQ(msgTypes(dm), QStringList{QStringLiteral("基本")});
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 字段名 FROM 资料分类对照表")), QStringList{QStringLiteral("姓名")});
}

// Removes the tables under an open dm so that its calls fail. The contact half must finish with no
// reports at all, so that the count of three further down belongs to the information half: one
// each for adding, deleting and renaming, in that order.
TEST_F(CategoriesTest, failuresFollowEachOperationsWay)
{
    sideQuery(QStringLiteral("DROP TABLE 联系人分类表"));
    sideQuery(QStringLiteral("DROP TRIGGER 资料分类_有字段时不删"));
    sideQuery(QStringLiteral("DROP TABLE 资料分类表"));

    EXPECT_THROW(friendTypes(dm), StoreError);
    EXPECT_THROW(dm.GetFriendTypeId(QStringLiteral("x")), StoreError);
    EXPECT_FALSE(dm.AddFriendType(QStringLiteral("x")));
    EXPECT_FALSE(dm.DeleteFriendType(QStringLiteral("x")));
    EXPECT_FALSE(dm.RenameFriendType(QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_TRUE(reports.empty());

    EXPECT_THROW(msgTypes(dm), StoreError);
    EXPECT_THROW(dm.GetMsgTypeId(QStringLiteral("x")), StoreError);
    EXPECT_FALSE(dm.AddMsgType(QStringLiteral("x")));
    EXPECT_FALSE(dm.DeleteMsgType(QStringLiteral("x")));
    EXPECT_FALSE(dm.RenameMsgType(QStringLiteral("x"), QStringLiteral("y")));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("加入分类失败，原因：")));
    EXPECT_TRUE(reports[1].text.startsWith(QStringLiteral("删除分类失败，原因：")));
    EXPECT_TRUE(reports[2].text.startsWith(QStringLiteral("更新分类失败，原因：")));
}

// Tries each unacceptable name in all four writes, adding and renaming for both kinds. The rules
// apply to new names; a name already in the table remains usable.
TEST_F(CategoriesTest, namesThePageOrTheSettingsCannotCarryAreRefusedWithTheirReason)
{
    dm.AddFriendType(QStringLiteral("家人"));
    dm.AddMsgType(QStringLiteral("基本"));
    // Goes past dm, which would refuse the leading and trailing blanks.
    sideQuery(QStringLiteral("INSERT INTO 联系人分类表 (类别名) VALUES ('  空  格  ')")); // an older database
    // Each entry pairs a name with a word its reason must contain. "," shows that a comma alone is
    // refused like one inside a name, and U+3000 that the full-width space counts as a blank at
    // the edge. The last name ends in half of a surrogate pair, which has no UTF-8 form.
    const struct
    {
        QString name;
        QString reasonNames; // the rule the reason names
    } cases[] = {
        {QStringLiteral("a,b"), QStringLiteral("逗号")},
        {QStringLiteral(","), QStringLiteral("逗号")},
        {QStringLiteral(" 前"), QStringLiteral("空白")},
        {QStringLiteral("后 "), QStringLiteral("空白")},
        {QStringLiteral("\u3000全角"), QStringLiteral("全角空格")},
        {QStringLiteral("a\tb"), QStringLiteral("控制字符")},
        {QStringLiteral("a\nb"), QStringLiteral("控制字符")},
        {QString(), QStringLiteral("不能为空")},
        {QStringLiteral("a") + QChar(0xDC00), QStringLiteral("无法编码")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_FALSE(dm.AddFriendType(c.name));
        EXPECT_FALSE(dm.RenameFriendType(QStringLiteral("家人"), c.name));
        EXPECT_TRUE(reports.empty()); // contact-category writes stay silent
        EXPECT_FALSE(dm.AddMsgType(c.name));
        EXPECT_FALSE(dm.RenameMsgType(QStringLiteral("基本"), c.name));
        // Two reports, from adding and from renaming. They are cleared at the end of the round, or
        // the check for silence in the next round would fail.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("加入分类失败，原因：分类名")));
        EXPECT_TRUE(reports[0].text.contains(c.reasonNames)) << reports[0].text.toStdString();
        EXPECT_TRUE(reports[1].text.startsWith(QStringLiteral("更新分类失败，原因：分类名")));
        reports.clear();
    }
    // After nine names and four attempts with each, both lists are as they were set up, so no
    // refused write left a row or altered one.
    EXPECT_EQ(friendTypes(dm), (QStringList{QStringLiteral("家人"), QStringLiteral("  空  格  ")}));
    EXPECT_EQ(msgTypes(dm), QStringList{QStringLiteral("基本")});

    // The older name is still found, renamed and deleted; inner blanks and "，" are fine.
    EXPECT_EQ(dm.GetFriendTypeId(QStringLiteral("  空  格  ")), 2);
    // The old name is matched exactly, blanks included, although it could not be entered today.
    // The new one is allowed: its blank lies inside and its comma is the full-width one.
    ASSERT_TRUE(dm.RenameFriendType(QStringLiteral("  空  格  "), QStringLiteral("空 格，逗号")));
    EXPECT_EQ(dm.GetFriendTypeId(QStringLiteral("空 格，逗号")), 2);
    ASSERT_TRUE(dm.DeleteFriendType(QStringLiteral("空 格，逗号")));
}
