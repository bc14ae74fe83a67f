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

TEST(CardNormalFormTest, theFormReadsBackAsItselfWhateverTheParametersHold)
{
    // The form is what an upload sends and what the book keeps as agreed: read again, it must
    // be the same card, or every later sync sees a change nobody made.
    const QByteArray cards[] = {
        // Our own export: a blank 说明 is a quoted blank.
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\nX-QINGHE-FIELD;NAME=\"爱好\";INFO=\" \":读书\r\n"
        "END:VCARD\r\n",
        "BEGIN:VCARD\r\nUID:u1\r\nTEL;TYPE=\"work:main\",cell;type=\" home \":1\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nUID:u1\r\nTEL;\"x;y\";\"\":1\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nUID:u1\r\nitem1. note:a\r\nEND:VCARD\r\n",
    };
    for (const QByteArray& card : cards) {
        const carddav::NormalCard once = carddav::NormalCard::parse(card);
        const carddav::NormalCard again = carddav::NormalCard::parse(once.text());
        EXPECT_TRUE(once.problem().isEmpty()) << once.problem().toStdString();
        EXPECT_TRUE(again.problem().isEmpty()) << again.problem().toStdString();
        EXPECT_EQ(again.text(), once.text()) << card.toStdString();
        // The same text may still split into other heads and values.
        EXPECT_TRUE(again == once) << card.toStdString();
    }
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
        // Of two UIDs the first in the form's order, wherever the server wrote it.
        {"BEGIN:VCARD\r\nUID:u1\r\nUID:\r\nEND:VCARD\r\n", QStringLiteral("没有 UID")},
        // A name the form cannot write back: none after the group, a quote in a name.
        {"BEGIN:VCARD\r\nUID:u1\r\nitem1.:无名\r\nEND:VCARD\r\n", QStringLiteral("读不懂的一行")},
        {"BEGIN:VCARD\r\nUID:u1\r\nX;NA\"ME=\"a:b\"=1:v\r\nEND:VCARD\r\n",
         QStringLiteral("读不懂的一行")},
    };
    for (const auto& [card, reason] : cases)
        EXPECT_TRUE(carddav::NormalCard::parse(card).problem().contains(reason))
            << card.toStdString();
}

TEST(CardNormalFormTest, aUidWithParametersIsTheCardsUid)
{
    const carddav::NormalCard card = carddav::NormalCard::parse(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID;VALUE=text:urn:uuid:u1 \r\nFN:张三\r\nEND:VCARD\r\n");
    EXPECT_TRUE(card.problem().isEmpty()) << card.problem().toStdString();
    EXPECT_EQ(card.uid(), QStringLiteral("urn:uuid:u1"));
}

} // namespace
