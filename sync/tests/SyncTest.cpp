/*
 * Runs whole syncs between a local book and a Radicale server, with a phone client as the second
 * party, and checks both sides afterwards. Most tests sync once to give the sides a common state,
 * change one or both of them, sync again and compare the summary, the book and the cards. Several
 * end with a further sync whose four counts must all be zero, because a badly recorded state shows
 * up there as needless work. The tests for races and broken connections act on the server from the
 * progress callback, which places the change at a chosen point of the run.
 */
#include "ContactBatch.h"
#include "SyncFixture.h"

namespace {

using SyncTest = SyncFixture;

TEST_F(SyncTest, theFirstSyncBringsEachSideTheOthersContacts)
{
    // Odd text a user types: quotes, commas, semicolons, "<", outer blanks, rare characters.
    add(QStringLiteral(" 张\"三\", <老;张> 𠀀 "), QStringLiteral("138 0000 0001"),
        QStringLiteral("书法,篆刻"));
    ASSERT_EQ(phone
                  .put(QStringLiteral("li"),
                       phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"),
                                 QStringLiteral("139 0000 0002")),
                       "*")
                  .status,
              201);

    const carddav::SyncSummary summary = syncedFine();
    EXPECT_EQ(summary.received, 1);
    EXPECT_EQ(summary.sent, 1);
    // The rows are sorted, and the name typed with a leading blank comes first. The blanks must
    // still be there, as the contact made here has to come through its own upload unchanged.
    EXPECT_EQ(book(), QStringList({QStringLiteral("姓名= 张\"三\", <老;张> 𠀀 |手机=138 0000 "
                                                  "0001|爱好=书法,篆刻"),
                                   QStringLiteral("姓名=李四|手机=139 0000 0002")}));
    // On the server the phone finds the contact made here, every value as typed.
    const QList<QByteArray> cards = phone.cards();
    ASSERT_EQ(cards.size(), 2);
    // The server's order of cards is not fixed by the test, so our card is the one without the
    // phone's UID.
    const QByteArray ours = cards[0].contains("li-si") ? cards[1] : cards[0];
    // Commas and semicolons are escaped with a backslash in vCard text, while quotes and angle
    // brackets stay as they are. The outer blanks may be missing from the server's card, so both
    // forms are accepted.
    EXPECT_TRUE(ours.contains("FN: 张\"三\"\\, <老\\;张> 𠀀 ") ||
                ours.contains(QStringLiteral("张\"三\"\\, <老\\;张> 𠀀").toUtf8()))
        << ours.toStdString();
    EXPECT_TRUE(ours.contains("138 0000 0001")) << ours.toStdString();
}

// Both directions have something to transfer first, so the zeros afterwards show that a received
// card is not sent back and a sent card is not received again.
TEST_F(SyncTest, aSecondSyncTransfersNothing)
{
    add(QStringLiteral("张三"), QStringLiteral("13800000001"));
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139")),
              "*");
    syncedFine();
    const QStringList before = book();
    const QList<QByteArray> cards = phone.cards();

    const carddav::SyncSummary second = syncedFine();
    EXPECT_EQ(second.text(), QStringLiteral("同步完成：收到 0，发出 0，删除 0，冲突 0"));
    EXPECT_EQ(book(), before);
    // Whole cards are compared, so even a rewrite with equal values but different text would be
    // noticed.
    EXPECT_EQ(phone.cards(), cards);
}

TEST_F(SyncTest, editsAndDeletionsReachTheOtherSide)
{
    const int zhang = add(QStringLiteral("张三"), QStringLiteral("138"));
    const int wang = add(QStringLiteral("王五"), QStringLiteral("137"));
    // 赵六 is changed on neither side and must come through the second sync as it was.
    add(QStringLiteral("赵六"), QStringLiteral("136"));
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139")),
              "*");
    phone.put(QStringLiteral("qian"),
              phoneCard(QStringLiteral("qian-qi"), QStringLiteral("钱七"), QStringLiteral("135")),
              "*");
    syncedFine();

    // Here: an edit and a deletion. On the phone: an edit and a deletion.
    edit(zhang, kMobile, QStringLiteral("138 9999"));
    ASSERT_TRUE(dm.DeleteFriend(wang));
    phone.put(QStringLiteral("li"), phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"),
                                              QStringLiteral("139 8888")));
    ASSERT_EQ(phone.remove(QStringLiteral("qian")).status, 200);

    const carddav::SyncSummary summary = syncedFine();
    // Received is 李四's new number and sent is 张三's. The two deletions are one in each direction:
    // 王五 goes from the server and 钱七 from the book.
    EXPECT_EQ(summary.received, 1);
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(summary.deleted, 2);
    EXPECT_EQ(book(), QStringList({QStringLiteral("姓名=张三|手机=138 9999"),
                                   QStringLiteral("姓名=李四|手机=139 8888"),
                                   QStringLiteral("姓名=赵六|手机=136")}));
    const QByteArray server = phone.cards().join();
    EXPECT_TRUE(server.contains("138 9999"));
    EXPECT_FALSE(server.contains("王五"));
    EXPECT_EQ(phone.cards().size(), 3);
    // A contact deleted here leaves a tombstone for the sync to carry over. Once the server has
    // dropped 王五 there is nothing left to remember.
    EXPECT_TRUE(dm.SyncTombstones().isEmpty());
}

TEST_F(SyncTest, aForgottenSyncTokenListsEverythingAgainWithoutDuplicatesOrDeletions)
{
    add(QStringLiteral("张三"), QStringLiteral("138"));
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139")),
              "*");
    syncedFine();
    const QString token = dm.SyncToken();
    EXPECT_FALSE(token.isEmpty());
    {
        // Puts a token in place that the server did not issue, though it has the form of one. The
        // block ends the batch before the next sync starts to use the database.
        store::ContactBatch batch(dm);
        batch.setSyncToken(server.bookUrl().toString(),
                           QStringLiteral("http://radicale.org/ns/sync/0000forgotten"));
        batch.commit();
    }
    phone.put(QStringLiteral("wang"),
              phoneCard(QStringLiteral("wang-wu"), QStringLiteral("王五"), QStringLiteral("137")),
              "*");

    const carddav::SyncSummary summary = syncedFine();
    // The full listing names all three cards, but two of them are already known here unchanged, so
    // 王五 alone counts as received. Nothing may be deleted either, since 张三 and 李四 are both in the
    // listing.
    EXPECT_EQ(summary.received, 1);
    EXPECT_EQ(summary.deleted, 0);
    EXPECT_EQ(book(), QStringList({QStringLiteral("姓名=张三|手机=138"),
                                   QStringLiteral("姓名=李四|手机=139"),
                                   QStringLiteral("姓名=王五|手机=137")}));
    EXPECT_EQ(phone.names().size(), 3);
    // The made-up token must not stay in use. The collection has also gained 王五 since the first
    // sync, so its new token differs from the one read then.
    EXPECT_NE(dm.SyncToken(), token);
}

TEST_F(SyncTest, afterARestoreTheNextSyncNeitherDoublesNorDeletes)
{
    add(QStringLiteral("张三"), QStringLiteral("138"));
    const int zhao = add(QStringLiteral("赵六"), QStringLiteral("136"));
    syncedFine();
    // The backup holds 张三 and 赵六 together with the sync state of that moment, so after the restore
    // the book remembers less than the server has seen.
    const QString backup = dm.MakeBackup(store::BackupKind::OnDemand);
    // After the backup: a contact made here, one from the phone, one deleted, all synced.
    add(QStringLiteral("李四"), QStringLiteral("139"));
    ASSERT_TRUE(dm.DeleteFriend(zhao));
    phone.put(QStringLiteral("wang"),
              phoneCard(QStringLiteral("wang-wu"), QStringLiteral("王五"), QStringLiteral("137")),
              "*");
    syncedFine();

    // The restored book has what it had: the deleted contact comes back on the server too.
    dm.Restore(backup);
    const carddav::SyncSummary summary = syncedFine();
    // 赵六 is missing on the server but present in the restored book, which must not be read as a
    // deletion to carry out here. 李四 and 王五 come back from the server, one copy each, which makes
    // four.
    EXPECT_EQ(summary.deleted, 0);
    EXPECT_EQ(
        book(),
        QStringList({QStringLiteral("姓名=张三|手机=138"), QStringLiteral("姓名=李四|手机=139"),
                     QStringLiteral("姓名=王五|手机=137"), QStringLiteral("姓名=赵六|手机=136")}));
    EXPECT_EQ(phone.names().size(), 4);
    // The restored state must be fully brought up to date by one sync, so a second finds nothing
    // to transfer.
    EXPECT_EQ(syncedFine().text(), QStringLiteral("同步完成：收到 0，发出 0，删除 0，冲突 0"));
}

TEST_F(SyncTest, changesOnBothSidesLoseNothing)
{
    const int merged = add(QStringLiteral("张三"), QStringLiteral("138"), QStringLiteral("书法"));
    const int clash = add(QStringLiteral("王五"), QStringLiteral("137"));
    const int deletedHere = add(QStringLiteral("赵六"), QStringLiteral("136"));
    const int deletedThere = add(QStringLiteral("钱七"), QStringLiteral("135"));
    syncedFine();

    // Different fields: merged. The same field: both kept. Deleted on one side and changed on
    // the other: the changed one stays.
    edit(merged, kHobby, QStringLiteral("围棋"));
    // The phone's edits go straight to the server. No sync runs between them and the edits here,
    // so the next one finds both sides changed since the common state.
    phoneEdit("138", "138 0000");
    edit(clash, kName, QStringLiteral("王五（这里）"));
    phoneEdit("王五", "王五（手机）");
    ASSERT_TRUE(dm.DeleteFriend(deletedHere));
    // 赵六 is already gone from the book, but its card is still on the server because the deletion
    // has not been synced yet.
    phoneEdit("136", "136 0000");
    edit(deletedThere, kMobile, QStringLiteral("135 0000"));
    ASSERT_EQ(phone.remove(phoneNameOf("钱七")).status, 200);

    const carddav::SyncSummary summary = syncedFine();
    // Of the four pairs only 王五 counts as a conflict, since both sides changed the same field. The
    // merge of 张三 and the two deletions that lose to an edit are settled without one.
    EXPECT_EQ(summary.conflicts, 1);
    EXPECT_EQ(book(), QStringList({QStringLiteral("姓名=张三|手机=138 0000|爱好=围棋"),
                                   QStringLiteral("姓名=王五（手机）|手机=137"),
                                   QStringLiteral("姓名=王五（这里）|手机=137"),
                                   QStringLiteral("姓名=赵六|手机=136 0000"),
                                   QStringLiteral("姓名=钱七|手机=135 0000")}));
    // The version made here keeps its contact and stays without a category. The phone's version
    // becomes a new contact, marked by the category 同步冲突 so that the user can find it.
    EXPECT_EQ(categoryOf(clash), 0);
    EXPECT_EQ(categoryOf(idOf(QStringLiteral("王五（手机）"))),
              dm.GetFriendTypeId(QStringLiteral("同步冲突")));
    // The server ends with the same five, and a next sync has nothing more to do.
    const QByteArray server = phone.cards().join();
    // The four original contacts and the conflict copy. 赵六 is back in the book and 钱七 is back on
    // the server.
    EXPECT_EQ(phone.names().size(), 5);
    for (const char* text :
         {"围棋", "138 0000", "王五（这里）", "王五（手机）", "136 0000", "135 0000"})
        EXPECT_TRUE(server.contains(text)) << text;
    EXPECT_EQ(syncedFine().text(), QStringLiteral("同步完成：收到 0，发出 0，删除 0，冲突 0"));
}

// The server's side of a conflict goes up as the server had it, with only its UID and
// category here changed.
TEST_F(SyncTest, aConflictsServerCopyKeepsWhatTheBookDoesNotHold)
{
    // The photo, the messaging address and the phone's own property have no field in this book, so
    // they can reach the copy only from the server's card.
    const QByteArray extra = "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ==\r\n"
                             "IMPP:xmpp:li@example.org\r\n"
                             "X-PHONE-RING:钟声 \"叮\" <1>\r\n"
                             "CATEGORIES:朋友,同事\r\n";
    phone.put(
        QStringLiteral("li"),
        phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139"), extra),
        "*");
    syncedFine();
    // The name changes on both sides, which makes this a conflict on one field instead of a merge.
    edit(dm.ContactWithUid(QStringLiteral("li-si")), kName, QStringLiteral("李四（这里）"));
    phoneEdit("李四", "李四（手机）");

    EXPECT_EQ(syncedFine().conflicts, 1);
    QStringList names = phone.names();
    ASSERT_EQ(names.size(), 2);
    // The original card stays under li, so the name left over is that of the copy.
    names.removeAll(QStringLiteral("li"));
    const QString copyName = names.value(0);
    const QByteArray copy = unfolded(phone.get(copyName).body);
    EXPECT_TRUE(copy.contains(":李四（手机）\r\n"));
    // Splitting at the line feed leaves a carriage return on each line, and chopped(1) takes it
    // off. The CATEGORIES line is expected to change and is checked on its own below.
    for (const QByteArray& line : extra.split('\n'))
        if (!line.startsWith("CATEGORIES") && !line.isEmpty())
            EXPECT_TRUE(copy.contains(line.chopped(1))) << line.toStdString();
    // The copy is a second contact and needs a UID of its own; li-si stays with the card that now
    // holds the version made here.
    EXPECT_FALSE(copy.contains("UID:li-si"));
    // The conflict category goes in front, the place the book reads a contact's category from. The
    // phone's own categories follow in their old order.
    EXPECT_EQ(categoriesOnPhone(copyName), "同步冲突,朋友,同事");
    EXPECT_TRUE(unfolded(phone.get(QStringLiteral("li")).body).contains(":李四（这里）\r\n"));
    EXPECT_EQ(syncedFine().text(), QStringLiteral("同步完成：收到 0，发出 0，删除 0，冲突 0"));
}

// A phone's birthday without a year has no place in the book's date field: an edit here leaves
// it on the server, and a birthday typed here later replaces it.
TEST_F(SyncTest, aBirthdayWithoutAYearSurvivesAnEditHere)
{
    const QString birthday = QStringLiteral("生日");
    // A date field, unlike the text fields of the fixture: it takes a full date, so --0517 has
    // nothing to be stored as.
    ASSERT_TRUE(dm.AddField(birthday, QStringLiteral("基本"), FieldType::DateTime, 0));
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139"),
                        "BDAY:--0517\r\n"),
              "*");
    syncedFine();
    const int li = dm.ContactWithUid(QStringLiteral("li-si"));
    edit(li, kMobile, QStringLiteral("139 0000"));
    // The upload must carry the new number and leave the BDAY line alone, although the book's
    // birthday field is empty. An empty field here does not mean that the user cleared it.
    EXPECT_EQ(syncedFine().sent, 1);
    const QByteArray card = unfolded(phone.get(QStringLiteral("li")).body);
    EXPECT_TRUE(card.contains("139 0000"));
    EXPECT_TRUE(card.contains("BDAY:--0517\r\n")) << card.toStdString();

    edit(li, birthday, QStringLiteral("1990-05-17"));
    EXPECT_EQ(syncedFine().sent, 1);
    QByteArrayList birthdays = unfolded(phone.get(QStringLiteral("li")).body).split('\n');
    birthdays.removeIf([](const QByteArray& line) { return !line.startsWith("BDAY"); });
    // The typed date must take the place of the old line; a card with two BDAY lines would leave
    // the phone to choose between them.
    ASSERT_EQ(birthdays.size(), 1);
    // Checks the year alone, so the test does not depend on how the date is written in the card.
    EXPECT_TRUE(birthdays[0].contains("1990")) << birthdays[0].toStdString();
}

TEST_F(SyncTest, aValueClearedOnThePhoneIsClearedHereAndNeverSentBack)
{
    const int taken =
        add(QStringLiteral("张三"), QStringLiteral("138 0001"), QStringLiteral("书法"));
    const int merged =
        add(QStringLiteral("李四"), QStringLiteral("139 0002"), QStringLiteral("围棋"));
    const int clash = add(QStringLiteral("王五"), QStringLiteral("137 0003"));
    moveTo(taken, QStringLiteral("朋友"));
    syncedFine();

    // 张三 changed only on the phone; 李四 on both sides in different fields; 王五's number
    // changed here and cleared there, the same field on both sides: both versions are kept.
    phoneClear("138 0001");
    phoneClear("书法");
    // The category stands in a CATEGORIES line of its own, and phoneClear removes that whole line.
    phoneClear("朋友");
    phoneClear("139 0002");
    edit(merged, kHobby, QStringLiteral("象棋"));
    phoneClear("137 0003");
    edit(clash, kMobile, QStringLiteral("137 0000"));

    EXPECT_EQ(syncedFine().conflicts, 1);
    // 王五 appears twice: the row without a number is the phone's version and the one with 137 0000
    // is ours. 李四 is a single row, with the number cleared there and the hobby changed here.
    EXPECT_EQ(
        book(),
        QStringList({QStringLiteral("姓名=张三"), QStringLiteral("姓名=李四|爱好=象棋"),
                     QStringLiteral("姓名=王五"), QStringLiteral("姓名=王五|手机=137 0000")}));
    EXPECT_EQ(categoryOf(taken), 0);

    // A later edit here sends none of the cleared values back.
    edit(taken, kName, QStringLiteral("张三丰"));
    EXPECT_EQ(syncedFine().sent, 1);
    const QByteArray server = phone.cards().join();
    EXPECT_TRUE(server.contains("张三丰"));
    for (const char* cleared : {"138 0001", "书法", "朋友", "139 0002"})
        EXPECT_FALSE(server.contains(cleared)) << cleared;
}

TEST_F(SyncTest, categoriesTheBookDoesNotHoldSurviveEveryUpload)
{
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139 0002"),
                        "CATEGORIES:朋友,同事\r\n"),
              "*");
    // Made here and on the phone alike, without a card both sides agreed on yet.
    const int wang = add(QStringLiteral("王五"), QStringLiteral("137 0003"));
    moveTo(wang, QStringLiteral("朋友"));
    // The phone's card carries the UID of the contact made here, so the first sync has to pair two
    // equal contacts instead of adding a second.
    phone.put(QStringLiteral("wang"),
              phoneCard(dm.ContactUid(wang), QStringLiteral("王五"), QStringLiteral("137 0003"),
                        "CATEGORIES:朋友,邻居\r\n"),
              "*");
    // The values agree, and so does 朋友 as the first category, so there is nothing to keep twice.
    // 邻居 is known to the server alone and must survive the pairing.
    EXPECT_EQ(syncedFine().conflicts, 0);
    EXPECT_EQ(categoriesOnPhone(QStringLiteral("wang")), "朋友,邻居");
    const int li = dm.ContactWithUid(QStringLiteral("li-si"));
    EXPECT_EQ(categoryOf(li), dm.GetFriendTypeId(QStringLiteral("朋友")));

    // Each step here changes only the category the contact holds, the first.
    const struct
    {
        std::function<void()> change;
        QByteArray onPhone;
    } steps[] = {
        {[&] { edit(li, kMobile, QStringLiteral("139 0000")); }, "朋友,同事"},
        {[&] { moveTo(li, QStringLiteral("家人")); }, "家人,同事"},
        {[&] { moveTo(li, QStringLiteral("同事")); }, "同事"},
        {[&] { moveTo(li, QStringLiteral("朋友")); }, "朋友"},
    };
    for (const auto& step : steps) {
        step.change();
        // Each step needs its own sync, and one upload is enough for it. Changing just the
        // category must count as a change to the contact.
        EXPECT_EQ(syncedFine().sent, 1) << step.onPhone.toStdString();
        EXPECT_EQ(categoriesOnPhone(QStringLiteral("li")), step.onPhone);
    }
}

TEST_F(SyncTest, aContactTakenOutOfItsCategoryHereKeepsThePhonesOthers)
{
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139 0002"),
                        "CATEGORIES:朋友,同事\r\n"),
              "*");
    syncedFine();
    const int li = dm.ContactWithUid(QStringLiteral("li-si"));

    // No category here: the first place stays empty, so no later sync makes 同事 the
    // contact's category here or drops it there.
    moveTo(li, QString());
    syncedFine();
    // The empty entry before the comma is the contact's missing category. With "同事" alone, the
    // book would read it as the first category and file the contact there.
    EXPECT_EQ(categoriesOnPhone(QStringLiteral("li")), ",同事");
    // An edit of another field writes the card again, which must neither close the gap in front of
    // 同事 nor drop it.
    edit(li, kMobile, QStringLiteral("139 0000"));
    EXPECT_EQ(syncedFine().sent, 1);
    EXPECT_EQ(categoriesOnPhone(QStringLiteral("li")), ",同事");
    EXPECT_EQ(categoryOf(li), 0);
}

TEST_F(SyncTest, aSyncCutAfterItsListingAsksAgainFromTheOldToken)
{
    add(QStringLiteral("张三"), QStringLiteral("138 0001"));
    syncedFine();
    const QString token = dm.SyncToken();
    phoneEdit("138 0001", "138 9999");
    phone.put(
        QStringLiteral("li"),
        phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139 0002")),
        "*");

    // The progress line about receiving comes after the server has listed its changes and before
    // the cards are in the book, so killing the server there cuts the sync between the two.
    const Outcome cut = sync(false, [&](const QString& line) {
        if (line.startsWith(QStringLiteral("同步：正在接收名片")))
            server.kill();
    });
    EXPECT_FALSE(cut.failure.isEmpty());
    // The old token must stay until the listed cards are stored. A token moved on too early would
    // make the next listing leave out both cards, and they would be missed for good.
    EXPECT_EQ(dm.SyncToken(), token);

    ASSERT_TRUE(server.start());
    // Asked from the old token, the server lists both again: 张三 with the changed number and the
    // new 李四.
    EXPECT_EQ(syncedFine().received, 2);
    EXPECT_EQ(book(), QStringList({QStringLiteral("姓名=张三|手机=138 9999"),
                                   QStringLiteral("姓名=李四|手机=139 0002")}));
}

TEST_F(SyncTest, aCardChangedWhileOursIsOnItsWayIsMergedNotOverwritten)
{
    const int zhang = add(QStringLiteral("张三"), QStringLiteral("138"), QStringLiteral("书法"));
    syncedFine();
    edit(zhang, kHobby, QStringLiteral("围棋"));
    // The phone writes its change just before our upload goes out: the server answers 412.
    bool raced = false;
    const Outcome outcome = sync(false, [&](const QString& line) {
        // The flag lets the phone write once. If the line is told again for a second attempt,
        // another phoneEdit would turn 138 0000 into 138 0000 0000 and change the card once more.
        if (line.startsWith(QStringLiteral("同步：正在发出名片")) && !raced) {
            raced = true;
            phoneEdit("138", "138 0000");
        }
    });
    ASSERT_TRUE(outcome.summary) << outcome.failure.toStdString();
    EXPECT_TRUE(raced);
    // The number comes from the phone and the hobby from here. An upload that ignored the 412
    // would have put 138 back on the server.
    EXPECT_EQ(book(), QStringList{QStringLiteral("姓名=张三|手机=138 0000|爱好=围棋")});
    const QByteArray card = phone.cards().value(0);
    EXPECT_TRUE(card.contains("138 0000")) << card.toStdString();
    EXPECT_TRUE(card.contains("围棋")) << card.toStdString();
}

TEST_F(SyncTest, aUidTheServerHasUnderAnotherHrefTakesThatHref)
{
    const int zhang = add(QStringLiteral("张三"), QStringLiteral("138"));
    const QString uid = dm.ContactUid(zhang);
    // Another client sends the same contact under a name of its own while ours is on its way:
    // the server refuses ours with 409 no-uid-conflict.
    const Outcome outcome = sync(false, [&](const QString& line) {
        // Acts while the server still has no card, so the other client's card is there first. On a
        // later progress line the list is no longer empty and nothing is written again.
        if (line.startsWith(QStringLiteral("同步：正在发出名片")) && phone.names().isEmpty())
            phone.put(QStringLiteral("other"),
                      phoneCard(uid, QStringLiteral("张三"), QStringLiteral("138")), "*");
    });
    ASSERT_TRUE(outcome.summary) << outcome.failure.toStdString();
    // Our contact is tied to the card named other and no second card appears. The closing sync
    // shows that this link was stored, since otherwise there would be something to send or
    // receive.
    EXPECT_EQ(phone.names(), QStringList{QStringLiteral("other")});
    EXPECT_EQ(book(), QStringList{QStringLiteral("姓名=张三|手机=138")});
    EXPECT_EQ(syncedFine().text(), QStringLiteral("同步完成：收到 0，发出 0，删除 0，冲突 0"));
}

TEST_F(SyncTest, anEmptiedServerIsRefusedUntilForced)
{
    add(QStringLiteral("张三"), QStringLiteral("138"));
    add(QStringLiteral("李四"), QStringLiteral("139"));
    syncedFine();
    for (const QString& name : phone.names())
        phone.remove(name);

    // Calls sync directly, because syncedFine would report the missing summary as a failure, while
    // here the question is the expected end.
    const Outcome refused = sync();
    EXPECT_TRUE(refused.question.contains(QStringLiteral("服务器上的通讯录是空的")))
        << refused.question.toStdString();
    EXPECT_FALSE(refused.summary);
    // While the question is open the book must be untouched. Taken as plain deletions, the empty
    // listing would have removed both contacts.
    EXPECT_EQ(book().size(), 2);

    // With force the same empty server counts as the user's wish, and both contacts are deleted
    // here.
    EXPECT_EQ(syncedFine(true).deleted, 2);
    EXPECT_TRUE(book().isEmpty());
}

TEST_F(SyncTest, aSyncCutByTheServerDyingIsFinishedByTheNextWithoutDuplicates)
{
    // Thirty contacts with numbers of equal length: i = 7 gives 联系人7 with 13800000007.
    for (int i = 0; i < 30; ++i)
        add(QStringLiteral("联系人%1").arg(i),
            QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')));
    const Outcome cut = sync(false, [&](const QString& line) {
        // The line is told before the eleventh card goes out, so the kill leaves exactly ten cards
        // on the server, as counted below.
        if (line == QStringLiteral("同步：正在发出名片 11/30"))
            server.kill();
    });
    EXPECT_TRUE(cut.failure.contains(QStringLiteral("连不上服务器"))) << cut.failure.toStdString();
    EXPECT_EQ(phone.names().size(), 10);

    ASSERT_TRUE(server.start());
    // The ten cards that arrived must have been recorded as sent before the cut, so 30 - 10 = 20
    // remain. Sending them again would show here as a higher count.
    EXPECT_EQ(syncedFine().sent, 20);
    EXPECT_EQ(phone.names().size(), 30);
    EXPECT_EQ(book().size(), 30);
    EXPECT_EQ(syncedFine().text(), QStringLiteral("同步完成：收到 0，发出 0，删除 0，冲突 0"));
}

TEST_F(SyncTest, aCardTheBookCannotTakeIsSkippedAndNamedWhileTheRestSyncs)
{
    // A good card beside the bad one shows that one failure does not end the run or undo the other
    // contact.
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139")),
              "*");
    // Longer than the name field holds.
    phone.put(QStringLiteral("long"),
              phoneCard(QStringLiteral("long-name"), QString(300, u'长'), QStringLiteral("137")),
              "*");

    const carddav::SyncSummary summary = syncedFine();
    EXPECT_EQ(summary.received, 1);
    ASSERT_EQ(summary.skipped.size(), 1);
    // The message names the field that could not take its value, so the user can tell what to
    // shorten on the phone.
    EXPECT_TRUE(summary.skipped[0].contains(QStringLiteral("姓名")))
        << summary.skipped[0].toStdString();
    EXPECT_TRUE(summary.text().contains(QStringLiteral("跳过 1 张名片")));
    EXPECT_EQ(book(), QStringList{QStringLiteral("姓名=李四|手机=139")});
    // The skipped card has no contact in the book, but that must not be taken for a deletion made
    // here: it stays on the server.
    EXPECT_EQ(phone.names().size(), 2);
}

TEST_F(SyncTest, aPhotoTheBookDoesNotHoldSurvivesAnEditHere)
{
    // 2 MB of picture, folded as phones fold it.
    QByteArray photo = QByteArray(1536 * 1024, '\x5a').toBase64();
    QByteArray folded;
    // Each piece after the first starts with a line break and a blank, which mark it as a
    // continuation. The first has neither because it follows the property name on the same line.
    for (qsizetype i = 0; i < photo.size(); i += 74)
        folded += (i ? "\r\n " : "") + photo.mid(i, 74);
    phone.put(
        QStringLiteral("li"),
        phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139"),
                  "PHOTO;ENCODING=b;TYPE=JPEG:" + folded + "\r\nIMPP:xmpp:li@example.org\r\n"),
        "*");
    syncedFine();
    edit(dm.ContactWithUid(QStringLiteral("li-si")), kMobile, QStringLiteral("139 0000"));
    EXPECT_EQ(syncedFine().sent, 1);

    QByteArray card = phone.get(QStringLiteral("li")).body;
    // The server may fold at other places than the phone did, so the picture is compared after
    // unfolding, CRLF folds first.
    card.replace("\r\n ", "").replace("\n ", "");
    EXPECT_TRUE(card.contains("139 0000"));
    EXPECT_TRUE(card.contains(photo));
    EXPECT_TRUE(card.contains("IMPP:xmpp:li@example.org"));
}

} // namespace
