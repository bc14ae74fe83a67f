#include "CardNormalForm.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kOurs =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;X-QINGHE-NAME=\"姓名\";X-QINGHE-KIND=text:张三\r\n"
    "TEL;TYPE=cell,voice:138\r\nUID:u1\r\nEND:VCARD\r\n";

TEST(CardNormalFormTest, aCardAsAServerRewritesItIsTheSameCard)
{
    // How servers store what they were sent: other order of properties and parameters, other
    // case, quotes dropped, long lines folded, a group, their own stamps.
    const QByteArray rewritten[] = {
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\nTEL;TYPE=VOICE,CELL:138\r\nFN;X-QINGHE-KIND=text;"
        "X-QINGHE-NAME=姓名:张三\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\nVERSION:3.0\nfn;x-qinghe-kind=text;X-QINGHE-NAME=姓\n 名:张\n\t三\nitem1.TEL;"
        "type=cell;type=voice:138\nUID:u1\nPRODID:-//Radicale//\nREV:2026-12-15T00:00:00Z\n"
        "END:VCARD\n",
    };
    const carddav::NormalCard ours = carddav::NormalCard::parse(kOurs);
    EXPECT_TRUE(ours.problem().isEmpty()) << ours.problem().toStdString();
    for (const QByteArray& card : rewritten)
        EXPECT_EQ(carddav::NormalCard::parse(card).text(), ours.text()) << card.toStdString();
    // What the form writes reads back as itself; a changed value is a changed card.
    EXPECT_EQ(carddav::NormalCard::parse(ours.text()).text(), ours.text());
    EXPECT_FALSE(carddav::NormalCard::parse(QByteArray(kOurs).replace("138", "139")) == ours);
}

TEST(CardNormalFormTest, aCardTheSyncCannotTakeSaysWhy)
{
    const struct
    {
        QByteArray card;
        QString reason;
    } cases[] = {
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:无名\r\nEND:VCARD\r\n", QStringLiteral("没有 UID")},
        {"BEGIN:VCARD\r\nUID:u1\r\nFN:缺结尾\r\n", QStringLiteral("不是完整的名片")},
        {"BEGIN:VCARD\r\nUID:u1\r\n没有冒号的一行\r\nEND:VCARD\r\n",
         QStringLiteral("读不懂的一行")},
    };
    for (const auto& [card, reason] : cases)
        EXPECT_TRUE(carddav::NormalCard::parse(card).problem().contains(reason))
            << card.toStdString();
}

} // namespace
