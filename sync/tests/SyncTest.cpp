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
    EXPECT_EQ(book(), QStringList({QStringLiteral("姓名= 张\"三\", <老;张> 𠀀 |手机=138 0000 "
                                                  "0001|爱好=书法,篆刻"),
                                   QStringLiteral("姓名=李四|手机=139 0000 0002")}));
    // On the server the phone finds the contact made here, every value as typed.
    const QList<QByteArray> cards = phone.cards();
    ASSERT_EQ(cards.size(), 2);
    const QByteArray ours = cards[0].contains("li-si") ? cards[1] : cards[0];
    EXPECT_TRUE(ours.contains("FN: 张\"三\"\\, <老\\;张> 𠀀 ") ||
                ours.contains(QStringLiteral("张\"三\"\\, <老\\;张> 𠀀").toUtf8()))
        << ours.toStdString();
    EXPECT_TRUE(ours.contains("138 0000 0001")) << ours.toStdString();
}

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
    EXPECT_EQ(phone.cards(), cards);
}

} // namespace
