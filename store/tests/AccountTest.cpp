#include "PasswordDigest.h"
#include "StoreError.h"
#include "StoreFixture.h"

using AccountTest = StoreFixture;

TEST(PasswordDigest, digestsCodepageBytesAsUppercaseHex)
{
    // Reference digests computed by md5sum over the same bytes
    // (printf '\xc3\xdc\xc2\xeb' | md5sum is the GBK form of "密码").
    EXPECT_EQ(passwordDigest(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(passwordDigest(QStringLiteral("admin")), QStringLiteral("21232F297A57A5A743894A0E4A801FC3"));
    EXPECT_EQ(passwordDigest(QStringLiteral("密码")), QStringLiteral("D2293E30F0C964C5F6242486AA8A483C"));
}

TEST_F(AccountTest, checkUserMatchesNameWithoutCaseAndDigestExactly)
{
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("ADMIN"), QStringLiteral("admin")));
    EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("ADMIN")));
    EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin' OR '1'='1"), QStringLiteral("x")));
}

TEST_F(AccountTest, modifyUserChangesNameAndPassword)
{
    ASSERT_TRUE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("张三 \"O'Brien\""), QStringLiteral("密码")));
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("张三 \"O'Brien\""), QStringLiteral("密码")));
    EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));

    ASSERT_TRUE(dm.ModifyUser(QStringLiteral("张三 \"O'Brien\""), QStringLiteral("张三 \"O'Brien\""), QString()));
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("张三 \"O'Brien\""), QString()));
}

TEST_F(AccountTest, modifyUserOfUnknownNameChangesNothing)
{
    EXPECT_TRUE(dm.ModifyUser(QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
    EXPECT_TRUE(reports.empty());
}

TEST_F(AccountTest, lowercaseStoredDigestStillMatches)
{
    sideQuery(QStringLiteral("UPDATE 用户表 SET 用户密码 = lower(用户密码)"));
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
}

TEST_F(AccountTest, failuresFollowEachOperationsWay)
{
    sideQuery(QStringLiteral("DROP TABLE 用户表"));
    EXPECT_THROW(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")), StoreError);
    EXPECT_FALSE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("b"), QStringLiteral("c")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].caption, QStringLiteral("操作失败"));
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("修改失败，原因：")));
    EXPECT_GT(reports[0].text.size(), QStringLiteral("修改失败，原因：").size());
}

TEST_F(AccountTest, passwordsWithoutAByteFormAreRefusedNotDigested)
{
    // Each of these once encoded to the empty password's bytes, or lost its last unit.
    const QStringList passwords = {QString(QChar(0xD800)), QStringLiteral("ab") + QChar(0xD83D),
                                   QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.size());
        EXPECT_THROW(passwordDigest(password), StoreError);
        EXPECT_THROW(dm.CheckUser(QStringLiteral("admin"), password), StoreError);
        EXPECT_FALSE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("admin"), password));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("修改失败，原因：")));
        EXPECT_TRUE(reports[0].text.contains(QStringLiteral("无法编码"))) << reports[0].text.toStdString();
        reports.clear();
    }
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
    // A whole surrogate pair has its own four bytes.
    EXPECT_NE(passwordDigest(QStringLiteral("ab😀")), passwordDigest(QStringLiteral("ab")));
}
