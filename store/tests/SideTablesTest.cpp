#include "ContactBatch.h"
#include "FieldTypes.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

namespace {

const QString kBasic = QStringLiteral("基本");
const QString kName = QStringLiteral("姓名");

class SideTablesTest : public StoreFixture
{
protected:
    SideTablesTest()
    {
        dm.AddMsgType(kBasic);
        EXPECT_TRUE(dm.AddField(kName, kBasic, FieldType::WideString, 20));
    }

    int add(const QString& name)
    {
        TPerson person;
        person.FieldNames = {kName};
        person.Values = {name};
        EXPECT_TRUE(dm.AddFriend(person, 0));
        return sideQuery(QStringLiteral("SELECT max(联系人ID) FROM 通讯录表")).value(0).toInt();
    }

    // The book as a version from before side tables left it: its contacts written by SQL.
    void makeOlderBook(int contacts)
    {
        sideQuery(QStringLiteral("DROP TRIGGER 拼音表_随联系人删除"));
        sideQuery(QStringLiteral("DROP TABLE 拼音表"));
        sideQuery(QStringLiteral("DROP TABLE 联系人标识表"));
        sideQuery(QStringLiteral("PRAGMA user_version = 0"));
        sideQuery(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < ?) INSERT INTO 通讯录表 (类别ID, 姓名) SELECT 0, "
                                 "'张三' || i FROM n"),
                  {contacts});
    }

    QByteArray fileDigest()
    {
        QFile file(database.path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
};

TEST_F(SideTablesTest, everyContactMadeOnThePageHasItsOwnUidUntilDeleted)
{
    const int first = add(QStringLiteral("张三"));
    const int second = add(QStringLiteral("李四"));
    const QString uid = dm.ContactUid(first);
    EXPECT_TRUE(uid.startsWith(QStringLiteral("urn:uuid:"))) << uid.toStdString();
    EXPECT_EQ(uid.size(), 45);
    EXPECT_NE(dm.ContactUid(second), uid);
    EXPECT_EQ(dm.ContactWithUid(uid), first);

    // An edit keeps it; a deletion takes it along.
    std::vector<TPerson> persons(1);
    persons[0].FieldNames = {kName};
    persons[0].Values = {QStringLiteral("张三丰")};
    persons[0].FriendId = first;
    ASSERT_TRUE(dm.ModifyFriend(&persons, 0, 0));
    EXPECT_EQ(dm.ContactUid(first), uid);
    ASSERT_TRUE(dm.DeleteFriend(first));
    EXPECT_EQ(dm.ContactWithUid(uid), -1);
    EXPECT_EQ(dm.ContactUid(first), QString());
    EXPECT_TRUE(reports.empty());
}

TEST_F(SideTablesTest, anOlderBookGetsUidsAndReadingsOnceAndTheNextOpenWritesNothing)
{
    makeOlderBook(1500);
    std::vector<std::pair<qint64, qint64>> steps;
    {
        TDM older(database.path());
        older.setOpenProgress([&](qint64 done, qint64 total) { steps.emplace_back(done, total); });
        older.open();
    }
    const std::vector<std::pair<qint64, qint64>> expected = {{0, 2}, {1, 2}, {2, 2}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(sideQuery(QStringLiteral("PRAGMA user_version")), QStringList{"1"});
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(DISTINCT UID) FROM 联系人标识表 JOIN 通讯录表 "
                                       "USING (联系人ID) WHERE UID LIKE 'urn:uuid:%'")),
              QStringList{"1500"});
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 拼音表")), QStringList{"1500"});

    const QByteArray upgraded = fileDigest();
    steps.clear();
    TDM again(database.path());
    again.setOpenProgress([&](qint64 done, qint64 total) { steps.emplace_back(done, total); });
    again.open();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(fileDigest(), upgraded);
}

TEST_F(SideTablesTest, aBookOfANewerVersionIsRefusedUnchanged)
{
    sideQuery(QStringLiteral("PRAGMA user_version = 2"));
    const QByteArray before = fileDigest();
    TDM newer(database.path());
    try {
        newer.open();
        FAIL() << "opened";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("较新版本的程序（版本 2）")))
            << error.message().toStdString();
    }
    EXPECT_EQ(fileDigest(), before);
}

} // namespace

TEST_F(SideTablesTest, aBatchWhoseContactFailsAfterItsRowIsWrittenKeepsNothing)
{
    const QString uid = dm.ContactUid(add(QStringLiteral("张三")));
    TPerson person;
    person.FieldNames = {kName};
    person.Values = {QStringLiteral("李四")};
    {
        store::ContactBatch batch(dm);
        batch.addContact(person, QString());
        // The contact rows go in; a UID taken already fails once their side rows are written.
        EXPECT_THROW(
            {
                batch.addContact(person, QString(), uid);
                batch.commit();
            },
            StoreError);
        batch.addContact(person, QString());
        EXPECT_THROW(batch.commit(), StoreError);
    }
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{"1"});
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 拼音表")), QStringList{"1"});
    EXPECT_EQ(dm.ContactWithUid(uid), 1);
}
