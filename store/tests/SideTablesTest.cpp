/*
 * Runs a contact store against a real database file and checks the tables kept beside the
 * contacts: UIDs, readings, not-duplicate pairs and sync state. Changes go in through the store's
 * own calls or a batch, and the results are read back partly through the store and partly by plain
 * SQL on the same file. The upgrade tests first turn the file into an older or a newer book and
 * then open it with a second store object. The sync tests build on the same fixture and follow one
 * counter of unsent changes per contact.
 */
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

    // Returns the new contact's 联系人ID, read back as the highest in the table, so it relies on new
    // rows being numbered upwards. Should the add fail, the test is marked failed but goes on with
    // the id of an earlier contact, or 0 in an empty table.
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
        older_book::dropSideTables(database.path(),
                                   {QStringLiteral("拼音表"), QStringLiteral("联系人标识表"),
                                    QStringLiteral("非重复联系人表")});
        // Dropped as well, so that the upgrade has to make the index again; the list of index
        // names in the upgrade test would miss it otherwise.
        sideQuery(QStringLiteral("DROP INDEX 通讯录表_联系人ID"));
        older_book::addContacts(database.path(), contacts, QStringLiteral("张三"), 0);
    }

    // Hashes the whole file, so a write that leaves every row as it was still shows if it changes
    // a single byte.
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
    // 9 characters of "urn:uuid:" and 36 of a UUID written with its hyphens.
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
    {
        const older_book::Reopened older(database.path());
        // The first number climbs from 0 to 2 while the second stays at 2, so the run is reported
        // from its start to its end.
        const std::vector<std::pair<qint64, qint64>> expected = {{0, 2}, {1, 2}, {2, 2}};
        EXPECT_EQ(older.steps, expected);
    }
    EXPECT_EQ(sideQuery(QStringLiteral("PRAGMA user_version")), QStringList{"1"});
    // DISTINCT makes a shared UID lower the count, and the join leaves out UIDs whose contact does
    // not exist; 1500 therefore means one UID of its own for each contact.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(DISTINCT UID) FROM 联系人标识表 JOIN 通讯录表 "
                                       "USING (联系人ID) WHERE UID LIKE 'urn:uuid:%'")),
              QStringList{"1500"});
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 拼音表")), QStringList{"1500"});
    EXPECT_EQ(
        sideQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                 "tbl_name = '通讯录表' ORDER BY name")),
        (QStringList{QStringLiteral("通讯录表_类别ID"), QStringLiteral("通讯录表_联系人ID")}));

    // Taken after the upgrading store is gone and before the next one opens, so a difference can
    // only come from the second open.
    const QByteArray upgraded = fileDigest();
    older_book::Reopened again(database.path());
    EXPECT_TRUE(again.steps.empty());
    EXPECT_EQ(fileDigest(), upgraded);

    // The not-duplicate pairs came too: kept, and gone with a deleted contact.
    ASSERT_TRUE(again.dm.NotDuplicates({1, 2, 3}));
    ASSERT_TRUE(again.dm.DeleteFriend(2));
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT group_concat(联系人ID || '-' || 另一联系人ID) FROM "
                                       "非重复联系人表")),
              QStringList{"1-3"});
}

TEST_F(SideTablesTest, aBookOfANewerVersionIsRefusedUnchanged)
{
    // One above the version 1 that an upgraded book carries.
    sideQuery(QStringLiteral("PRAGMA user_version = 2"));
    const QByteArray before = fileDigest();
    TDM newer(database.path());
    // Caught by hand because the message is checked too: it has to name the version found in the
    // file.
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
        // The inner block destroys the batch before the tables are counted, so the counts show
        // what is left once it is gone.
        store::ContactBatch batch(dm);
        batch.addContact(person, QString());
        // The contact rows go in; a UID taken already fails once their side rows are written.
        EXPECT_THROW(
            {
                batch.addContact(person, QString(), uid);
                batch.commit();
            },
            StoreError);
        // One failure spoils the whole batch: a good contact added afterwards is taken without an
        // error, but commit still has to throw, or the book would keep part of the batch.
        batch.addContact(person, QString());
        EXPECT_THROW(batch.commit(), StoreError);
    }
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 通讯录表")), QStringList{"1"});
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 拼音表")), QStringList{"1"});
    // The contact that held the UID first, number 1 in a new book, still holds it after the failed
    // attempt to take it.
    EXPECT_EQ(dm.ContactWithUid(uid), 1);
}

namespace {

class SyncStateTest : public SideTablesTest
{
protected:
    // A contact counts here before it was ever agreed with a server. ADD_FAILURE is used since
    // FAIL returns without a value and would not compile in a function returning int; the -1 then
    // matches no expected count.
    int changesHere(int friendId)
    {
        for (const store::SyncedContact& contact : dm.SyncedContacts())
            if (contact.friendId == friendId)
                return contact.changesHere;
        ADD_FAILURE() << "no sync state for " << friendId;
        return -1;
    }

    // Records a finished upload: seen is the number of changes the sent card contained, and just
    // that many are taken off the contact's counter. Nothing is recorded without the commit.
    void agree(int friendId, const QString& href, int seen)
    {
        store::ContactBatch batch(dm);
        batch.recordAgreed(friendId, href, QStringLiteral("\"e1\""), QStringLiteral("BEGIN:VCARD"),
                           seen);
        batch.commit();
    }
};

TEST_F(SyncStateTest, everyWriteCountsAsAChangeToSendAndOnlyTheSentOnesAreTakenBack)
{
    const int first = add(QStringLiteral("张三"));
    EXPECT_EQ(changesHere(first), 1);
    std::vector<TPerson> persons = dm.GetFriends({first});
    // One value is enough because the book has the single field 姓名.
    persons[0].Values = {QStringLiteral("张三丰")};
    ASSERT_TRUE(dm.ModifyFriend(&persons, 0, 0));
    EXPECT_EQ(changesHere(first), 2);
    // The upload carried the first change; the edit made meanwhile is still to send.
    agree(first, QStringLiteral("/anna/contacts/a.vcf"), 1);
    EXPECT_EQ(changesHere(first), 1);
    agree(first, QStringLiteral("/anna/contacts/a.vcf"), 1);
    EXPECT_EQ(changesHere(first), 0);

    // A retype of a field counts for the contacts that have a value in it, a category rename
    // for the contacts in it.
    const int empty = add(QString());
    // Takes the one change made by adding the contact off again, so both contacts stand at 0
    // before the field is changed.
    agree(empty, QStringLiteral("/anna/contacts/b.vcf"), 1);
    ASSERT_TRUE(dm.ModifyField(kName, QStringLiteral("名字"), kBasic, FieldType::WideString, 30));
    EXPECT_EQ(changesHere(first), 1);
    EXPECT_EQ(changesHere(empty), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SyncStateTest, aDeletedContactTheServerHasLeavesATombstoneWithItsUid)
{
    const int synced = add(QStringLiteral("张三"));
    const int local = add(QStringLiteral("李四"));
    // Read before the deletion, after which the store no longer gives a UID for this contact.
    const QString uid = dm.ContactUid(synced);
    agree(synced, QStringLiteral("/anna/contacts/a.vcf"), 1);
    ASSERT_TRUE(dm.DeleteFriend(synced));
    // Never agreed with the server, so there is nothing to delete there and no tombstone is
    // expected for it.
    ASSERT_TRUE(dm.DeleteFriend(local));
    const QList<store::Tombstone> tombstones = dm.SyncTombstones();
    // ASSERT stops the test here, since the lines below index the first element.
    ASSERT_EQ(tombstones.size(), 1);
    EXPECT_EQ(tombstones[0].uid, uid);
    EXPECT_EQ(tombstones[0].href, QStringLiteral("/anna/contacts/a.vcf"));
    EXPECT_EQ(tombstones[0].etag, QStringLiteral("\"e1\""));
    EXPECT_TRUE(dm.SyncedContacts().isEmpty());
}

} // namespace
