/*
 * Runs the import mapping dialog over CSV and vCard files and then imports with the settings it
 * returns. A file is scanned first, the dialog offers one target box for each scanned source, and
 * the same scan together with the dialog's settings goes on to the import into a real book. The
 * tests cover fields too small for the file's values, cards that look like contacts already in the
 * book, and a book that changes while the dialog is open. Most choices are made with keys, so the
 * boxes' order of entries matters to them.
 */
#include "ImportDialog.h"
#include "BookDump.h"
#include "FieldTypes.h"
#include "StoreFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The mapping dialog over a real book whose 手机 and 电话 are too small for a file's values.
class ImportDialogTest : public StoreFixture
{
protected:
    ImportDialogTest()
    {
        dm.AddMsgType(QStringLiteral("常用"));
        // The sizes are chosen against the file below: the longest 手机 value has 22 characters for
        // a field of 11, the longest 电话 value 12 for a field of 8, while both names fit into 20.
        for (const auto& [name, size] :
             {std::pair{QStringLiteral("姓名"), 20}, std::pair{QStringLiteral("手机"), 11},
              std::pair{QStringLiteral("电话"), 8}})
            EXPECT_TRUE(dm.AddField(name, QStringLiteral("常用"), FieldType::WideString, size));
        const QString path = scratch.filePath(QStringLiteral("long.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The first number contains a comma and is therefore quoted. In the second row the doubled
        // quotes stand for single ones, so the name read is 赵"六".
        file.write(
            QStringLiteral("姓名,手机,电话\r\n王五,\"+86 138 0000 1111, <宅>\",010-88880000\r\n"
                           "\"赵\"\"六\"\"\",139,010\r\n")
                .toUtf8());
        file.close();
        scan = transfer::scanFile(path);
        // The book's fields are read after they were added above; the dialog offers them as
        // targets for the file's columns.
        dialog = std::make_unique<ImportDialog>(nullptr, scan, transfer::bookFields(dm),
                                                QStringList{QStringLiteral("常用")}, QStringList{},
                                                QString(), QMap<QString, QString>{});
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Finds a row by the source's title in column 0 and returns the target box in column 2. A
    // missing title is recorded as a failure and gives null.
    QComboBox* targetOf(const QString& source) const
    {
        QTableWidget* mapping = dialog->mappingTable();
        for (int row = 0; row < mapping->rowCount(); ++row)
            if (mapping->item(row, 0)->text() == source)
                return static_cast<QComboBox*>(mapping->cellWidget(row, 2));
        ADD_FAILURE() << source.toStdString();
        return nullptr;
    }

    QTemporaryDir scratch;
    transfer::ImportScan scan;
    // Declared last, so the dialog is destroyed before the scan it was built from.
    std::unique_ptr<ImportDialog> dialog;
};

} // namespace

TEST_F(ImportDialogTest, listsEveryTooSmallFieldAtOnceAndWidensThemOnlyWhenTicked)
{
    QLabel* tooSmall = dialog->tooSmallLabel();
    QCheckBox* widen = dialog->widenBox();
    ASSERT_TRUE(tooSmall->isVisible());
    EXPECT_EQ(
        tooSmall->text(),
        QStringLiteral("这些字段放不下文件里的值，不加宽时放不下的联系人不能导入："
                       "手机（11 个字符，最长的值 22 个）、电话（8 个字符，最长的值 12 个）"));
    ASSERT_TRUE(widen->isVisible());
    // Widening changes the book's structure, so it has to start unticked and be asked for.
    EXPECT_FALSE(widen->isChecked());
    EXPECT_FALSE(dialog->settings().widen);

    // 电话 not imported (Home picks the first choice): only 手机 is left to widen.
    QTest::keyClick(targetOf(QStringLiteral("电话")), Qt::Key_Home);
    EXPECT_EQ(tooSmall->text(),
              QStringLiteral("这些字段放不下文件里的值，不加宽时放不下的联系人不能导入："
                             "手机（11 个字符，最长的值 22 个）"));
    // 手机 into a new field of its own: nothing is too small any more.
    QComboBox* mobile = targetOf(QStringLiteral("手机"));
    // Home and then Down reaches the second entry, the new field.
    QTest::keyClick(mobile, Qt::Key_Home);
    QTest::keyClick(mobile, Qt::Key_Down);
    EXPECT_FALSE(tooSmall->isVisible());
    EXPECT_FALSE(widen->isVisible());
    // The way back counts from the end of the list: 手机 is the third entry from the bottom. The
    // assertion after it catches a change in that order before later checks mislead.
    QTest::keyClick(mobile, Qt::Key_End);
    QTest::keyClick(mobile, Qt::Key_Up);
    QTest::keyClick(mobile, Qt::Key_Up);
    ASSERT_EQ(mobile->currentText(), QStringLiteral("手机"));
    EXPECT_TRUE(widen->isVisible());

    // On the box's square, where a user ticks it.
    QTest::mouseClick(widen, Qt::LeftButton, Qt::NoModifier, QPoint(6, widen->height() / 2));
    EXPECT_TRUE(dialog->settings().widen);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The import runs on the book only now, with the settings of the accepted dialog. One field is
    // widened, since 电话 was mapped to nothing and its size no longer matters.
    const transfer::ImportSummary summary = transfer::importFile(dm, scan, dialog->settings());
    EXPECT_EQ(summary.fieldsWidened, 1);
    // No line has a 电话 part, because that column was left out, and the long number is stored
    // uncut.
    EXPECT_EQ(contactsOf(dm),
              (QStringList{QStringLiteral("-|姓名=王五|手机=+86 138 0000 1111, <宅>"),
                           QStringLiteral("-|姓名=赵\"六\"|手机=139")}));
    // The field grows from 11 to 255, not just to the 22 characters this file needs.
    EXPECT_TRUE(fieldsOf(dm).contains(QStringLiteral("手机:24:255:常用")));
}

// A phone's own export over contacts with the same numbers: the dialog counts the cards that
// look like contacts of the book, counts again as the mapping changes, and the choice made
// with the keyboard holds for them.
TEST_F(ImportDialogTest, countsCardsLikeContactsOfTheBookAndAppliesTheChoiceToThem)
{
    // 赵六 and 钱七 share a number on purpose, so one card will look like two contacts.
    for (const auto& [name, mobile] :
         {std::pair{"王五", "13800001111"}, std::pair{"赵六", "13900002222"},
          std::pair{"钱七", "13900002222"}}) {
        TPerson person;
        person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("手机")};
        person.Values = {QString::fromUtf8(name), QString::fromUtf8(mobile)};
        ASSERT_TRUE(dm.AddFriend(person, 0));
    }
    const QStringList before = contactsOf(dm);
    const QString path = scratch.filePath(QStringLiteral("phone.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first card writes its number in full-width digits, yet it is to be recognised as
    // 13800001111. The third card has no number at all, so it can only be new.
    file.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nTEL;TYPE=cell:"
                              "１３８００００１１１１\r\nUID:p1\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:赵六\r\nTEL;TYPE=cell:13900002222"
                              "\r\nUID:p2\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:新人\r\nUID:p3\r\nEND:VCARD\r\n")
                   .toUtf8());
    file.close();
    const transfer::ImportScan phone = transfer::scanFile(path);
    // Unlike the fixture's dialog, this one gets a counting function. It refers to `dm` and
    // `phone`, which therefore have to outlive the dialog.
    ImportDialog counted(nullptr, phone, transfer::bookFields(dm),
                         QStringList{QStringLiteral("常用")}, QStringList{}, QString(),
                         QMap<QString, QString>{}, [&](const transfer::ImportSettings& settings) {
                             return transfer::countCards(dm, phone, settings);
                         });
    counted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&counted));
    // 新人 is the new one; 王五 matches one contact and 赵六 matches two, which gives the 2 and the 1 in
    // brackets. The contacts were added without a UID, so none matches by UID.
    EXPECT_EQ(
        counted.countsLabel()->text(),
        QStringLiteral("新联系人 1 个，UID 已在通讯录里的 0 个，可能重复的 2 个（其中 1 个像几个"
                       "联系人，各按联系人ID 最小的那个算）"));
    QComboBox* existing = counted.existingBox();
    EXPECT_TRUE(existing->isVisible());

    // Without the mobile numbers nothing looks like a contact of the book.
    QComboBox* mobile = nullptr;
    // The row is found by the source's key, which does not depend on the title shown; sources and
    // table rows have the same order.
    for (int row = 0; row < phone.sources.size(); ++row)
        if (phone.sources.at(row).key == QLatin1String("mobile"))
            mobile = static_cast<QComboBox*>(counted.mappingTable()->cellWidget(row, 2));
    ASSERT_TRUE(mobile);
    QTest::keyClick(mobile, Qt::Key_Home);
    EXPECT_EQ(counted.countsLabel()->text(),
              QStringLiteral("新联系人 3 个，UID 已在通讯录里的 0 个，可能重复的 0 个"));
    // The choice of what to do with similar contacts is offered only while there are some.
    EXPECT_FALSE(existing->isVisible());
    QTest::keyClick(mobile, Qt::Key_End);
    QTest::keyClick(mobile, Qt::Key_Up);
    QTest::keyClick(mobile, Qt::Key_Up);
    ASSERT_EQ(mobile->currentText(), QStringLiteral("手机"));
    ASSERT_TRUE(existing->isVisible());

    // 另建一个联系人, one below the default.
    QTest::keyClick(existing, Qt::Key_Down);
    ASSERT_EQ(existing->currentText(), QStringLiteral("另建一个联系人"));
    QTest::mouseClick(counted.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    EXPECT_EQ(counted.result(), QDialog::Accepted);
    // With this choice the two similar cards are imported as well: 3 read, 3 imported, none
    // skipped.
    EXPECT_EQ(transfer::importFile(dm, phone, counted.settings()).line(),
              QStringLiteral("读取 3 个联系人，导入 3 个，跳过 0 个，新建字段 0 个"));
    const QStringList added = {QStringLiteral("-|姓名=王五|手机=１３８００００１１１１"),
                               QStringLiteral("-|姓名=赵六|手机=13900002222"),
                               QStringLiteral("-|姓名=新人")};
    // The earlier contacts stay as they were, and the new ones follow in file order. The
    // full-width digits are stored as the file has them; they were only treated alike for the
    // comparison.
    EXPECT_EQ(contactsOf(dm), before + added);
}

// The dialog keeps the book it counted against while nothing writes to it; a contact added
// meanwhile, by another copy of the program or by this one, shows in the next count.
TEST_F(ImportDialogTest, countsAgainstTheBookAsItIsAfterAWriteMeanwhile)
{
    const QString path = scratch.filePath(QStringLiteral("one.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:新人\r\nTEL;TYPE=cell:13700003333"
                              "\r\nUID:p3\r\nEND:VCARD\r\n")
                   .toUtf8());
    file.close();
    const transfer::ImportScan one = transfer::scanFile(path);
    // One counter serves all counts of this dialog, whereas the previous test called a function
    // that takes the book each time. That is why a write between two counts needs a test.
    transfer::ImportCounter counter(dm, one);
    ImportDialog counted(
        nullptr, one, transfer::bookFields(dm), QStringList{QStringLiteral("常用")}, QStringList{},
        QString(), QMap<QString, QString>{},
        [&](const transfer::ImportSettings& settings) { return counter.count(settings); });
    counted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&counted));
    EXPECT_EQ(counted.countsLabel()->text(),
              QStringLiteral("新联系人 1 个，UID 已在通讯录里的 0 个，可能重复的 0 个"));
    QComboBox* mobile = nullptr;
    for (int row = 0; row < one.sources.size(); ++row)
        if (one.sources.at(row).key == QLatin1String("mobile"))
            mobile = static_cast<QComboBox*>(counted.mappingTable()->cellWidget(row, 2));
    ASSERT_TRUE(mobile);
    // Away to 不导入 and back to 手机: two counts.
    const auto countAgain = [&] {
        QTest::keyClick(mobile, Qt::Key_Home);
        QTest::keyClick(mobile, Qt::Key_End);
        QTest::keyClick(mobile, Qt::Key_Up);
        QTest::keyClick(mobile, Qt::Key_Up);
        EXPECT_EQ(mobile->currentText(), QStringLiteral("手机"));
        return counted.countsLabel()->text();
    };
    TPerson alike;
    alike.FieldNames = {QStringLiteral("姓名"), QStringLiteral("手机")};
    alike.Values = {QStringLiteral("新人"), QStringLiteral("13700003333")};
    {
        TDM other(database.path());
        other.open();
        ASSERT_TRUE(other.AddFriend(alike, 0));
    }
    EXPECT_EQ(countAgain(),
              QStringLiteral("新联系人 0 个，UID 已在通讯录里的 0 个，可能重复的 1 个"));
    // This time the write goes through the counter's own connection. The book now holds two equal
    // contacts, so the single card is like several.
    ASSERT_TRUE(dm.AddFriend(alike, 0));
    EXPECT_EQ(countAgain(),
              QStringLiteral("新联系人 0 个，UID 已在通讯录里的 0 个，可能重复的 1 个（其中 1 个"
                             "像几个联系人，各按联系人ID 最小的那个算）"));
}
