/*
 * Drives the import and export buttons of the main page with mouse and key events, then checks
 * what lands in the book, the settings file, the page's lists and the written CSV. A test prepares
 * its data through dm or a file on disk, opens the main page, names the file to be chosen, arms
 * whenShown and clicks. Arming comes before the click so that the modal dialog has something to
 * answer it. What a dialog shows is copied into local variables and judged after it closes, and
 * the end of a transfer is recognised by its message box in boxes.
 */
#include "ExportDialog.h"
#include "FieldTypes.h"
#include "FileChooser.h"
#include "ImportDialog.h"
#include "PageFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// The macro has to expand to a string literal, since it is joined with the slash at compile time.
QString fixture(const char* name)
{
    return QStringLiteral(QINGHE_TRANSFER_FIXTURES "/") + QString::fromUtf8(name);
}

class TransferButtonsTest : public PageFixture
{
protected:
    // A left click with the mouse in the middle of the page element, through the engine.
    void mouseClick(const QString& id)
    {
        // The events go to the browser's focus proxy rather than to the browser widget, so the
        // point from elementCentre is taken in the proxy's coordinates.
        QWidget* target = form->CppWebBrowser1->focusProxy();
        const QPoint at = elementCentre(id);
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    }

    // Acts on the dialog of that type once it is shown (it runs modally inside the click).
    template <typename Dialog> void whenShown(std::function<void(Dialog*)> act)
    {
        // The timer keeps firing in the event loop a modal dialog runs, which is how act gets its
        // turn while the click is still being handled. It belongs to the form, so one that never
        // meets its dialog goes away with the form.
        auto* timer = new QTimer(form.get());
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<Dialog*>(widget);
                // A dialog that exists but is not yet shown is passed over until a later tick.
                if (dialog && dialog->isVisible()) {
                    // Stopping comes before act, as act may run an event loop of its own in which
                    // another tick would call it again. The timer is deleted later because this
                    // code is still running from its signal.
                    timer->stop();
                    timer->deleteLater();
                    act(dialog);
                    return;
                }
            }
        });
        timer->start(50);
    }

    // A click on a box's square, where a user ticks it.
    static void tick(QCheckBox* box)
    {
        // A check box reacts only within its square and label, so the middle of a box stretched
        // wider than its text could miss. Six pixels from the left at half height hits the square.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }

    // The dialog must hold a QDialogButtonBox with a standard Ok button.
    static void pressOk(QDialog* dialog)
    {
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    // Gives the first box with that caption, so a test that waits for a second 完成 has to clear
    // boxes in between. The pointer leads into boxes and is good only until that list changes.
    const MsgBox::Shown* box(const QString& caption) const
    {
        for (const MsgBox::Shown& shown : boxes)
            if (shown.caption == caption)
                return &shown;
        return nullptr;
    }

    bool waitForBox(const QString& caption)
    {
        return waitUntil([&] { return box(caption) != nullptr; }, 20000);
    }

    // GoogleTest makes a new fixture object for each test, so each has an empty folder of its own,
    // removed with its files when the test ends.
    QTemporaryDir scratch;
};

} // namespace

TEST_F(TransferButtonsTest, importButtonMapsPreviewsAndImportsThenRemembersTheMapping)
{
    // The category is added before the page starts, so that the page has one to show when the card
    // brings another.
    dm.AddFriendType(QStringLiteral("朋友"));
    startAtMainPage();
    FileChooser::setNextFileName(fixture("mail-3.0.vcf"));
    QStringList previewed;
    whenShown<ImportDialog>([&](ImportDialog* dialog) {
        // Each preview column is noted as heading=first row, for example 姓名 (FN)=Li Lei. A cell
        // without an item gives empty text after the sign.
        QTableWidget* preview = dialog->previewTable();
        for (int column = 0; column < preview->columnCount(); ++column)
            previewed << preview->horizontalHeaderItem(column)->text() + u'=' +
                             (preview->item(0, column) ? preview->item(0, column)->text()
                                                       : QString());
        // The note is not imported: Home picks the first choice of its list.
        QTableWidget* mapping = dialog->mappingTable();
        // Column 0 holds the card's property and column 2 the combo box with its target. The
        // heading goes on after 备注 with the property in brackets, hence startsWith.
        for (int row = 0; row < mapping->rowCount(); ++row)
            if (mapping->item(row, 0)->text().startsWith(QStringLiteral("备注")))
                QTest::keyClick(mapping->cellWidget(row, 2), Qt::Key_Home);
        pressOk(dialog);
    });
    // The wait for the closing box belongs inside reloadingAfter, because the lists read further
    // down must be those of the page loaded after the import.
    reloadingAfter([&] {
        mouseClick(QStringLiteral("KU_ImportBtn"));
        ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    });

    EXPECT_TRUE(previewed.contains(QStringLiteral("姓名 (FN)=Li Lei")))
        << previewed.join(u'|').toStdString();
    EXPECT_TRUE(previewed.contains(QStringLiteral("备注 (NOTE)=a, b; c\\ d…")));
    EXPECT_EQ(
        box(QStringLiteral("完成"))->text,
        QStringLiteral("读取 1 个联系人，导入 1 个，跳过 0 个，新建字段 11 个，略过照片 1 张"));
    // Choosing not to import the note must also keep its field from being made in the book.
    QStringList fields;
    dm.GetFieldList(&fields);
    EXPECT_FALSE(fields.contains(QStringLiteral("备注")));
    // The card's own category wins over the one the page showed, and the reloaded page lists it.
    EXPECT_EQ(js(QStringLiteral("Array.from(document.getElementById('KU_FriendType').options)"
                                ".map(o=>o.text).join('|')"))
                  .toString(),
              QStringLiteral("朋友|同事|全部"));
    // The default “?” tells a missing key from one stored empty. An empty value is how the choice
    // not to import is remembered, so reading “?” here would mean nothing was saved.
    EXPECT_EQ(
        TIniFile(configFilePath())
            .ReadString(QStringLiteral("导入映射"), QStringLiteral("note"), QStringLiteral("?")),
        QString());
    EXPECT_EQ(
        TIniFile(configFilePath())
            .ReadString(QStringLiteral("导入映射"), QStringLiteral("mobile"), QStringLiteral("?")),
        QStringLiteral("手机"));

    // The next import of such a file offers the remembered choices again.
    FileChooser::setNextFileName(fixture("mail-3.0.vcf"));
    QStringList offered;
    whenShown<ImportDialog>([&](ImportDialog* dialog) {
        QTableWidget* mapping = dialog->mappingTable();
        for (int row = 0; row < mapping->rowCount(); ++row)
            offered << mapping->item(row, 0)->text() + u'→' +
                           static_cast<QComboBox*>(mapping->cellWidget(row, 2))->currentText();
        // This round only reads the choices. Rejecting the dialog imports nothing, so the test
        // waits for offered to fill instead of for a 完成 box or a reload.
        dialog->reject();
    });
    mouseClick(QStringLiteral("KU_ImportBtn"));
    ASSERT_TRUE(waitUntil([&] { return !offered.isEmpty(); }, 20000));
    EXPECT_TRUE(offered.contains(QStringLiteral("备注 (NOTE)→不导入")))
        << offered.join(u'|').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("手机 (TEL)→手机")));
}

// Imports one file twice. The first run must not show the choice for existing contacts, and the
// second must show it and, with the last choice taken, leave the book as it was.
TEST_F(TransferButtonsTest, importingTheSameCardsAgainOffersWhatBecomesOfTheContactsInTheBook)
{
    const QString path = scratch.filePath(QStringLiteral("phone.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nUID:phone-1\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nUID:phone-2\r\nEND:VCARD\r\n")
            .toUtf8());
    // Closing flushes the cards to disk before the import reads them.
    file.close();
    startAtMainPage();
    // Starts as true so that the check below fails if the dialog was never reached.
    bool offeredFirstTime = true;
    FileChooser::setNextFileName(path);
    whenShown<ImportDialog>([&](ImportDialog* dialog) {
        // Visibility has to be read while the dialog is open, as widgets of a closed dialog count
        // as hidden.
        offeredFirstTime = dialog->existingBox()->isVisible();
        pressOk(dialog);
    });
    reloadingAfter([&] {
        mouseClick(QStringLiteral("KU_ImportBtn"));
        ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    });
    EXPECT_FALSE(offeredFirstTime);
    // Reads up to ten contacts and drops the slots with a negative FriendId, which hold no
    // contact. It is called after both imports, so the two lists can be compared.
    const auto names = [&] {
        std::vector<TPerson> persons(10);
        int page = 1;
        int pageCount = 0;
        dm.GetFriendPage(&persons, 0, 0, page, 10, pageCount);
        QStringList shown;
        for (const TPerson& person : persons)
            if (person.FriendId >= 0)
                shown << person.Values.value(0);
        return shown;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("李四"), QStringLiteral("张三")}));

    // The second time the dialog offers the choice; End picks its last one, 不导入.
    boxes.clear();
    QString offered;
    FileChooser::setNextFileName(path);
    whenShown<ImportDialog>([&](ImportDialog* dialog) {
        QComboBox* existing = dialog->existingBox();
        // The text is taken before End moves the choice, so it is the one offered by default. A
        // hidden box gives empty text and fails the comparison below.
        offered = existing->isVisible() ? existing->currentText() : QString();
        QTest::keyClick(existing, Qt::Key_End);
        pressOk(dialog);
    });
    reloadingAfter([&] {
        mouseClick(QStringLiteral("KU_ImportBtn"));
        ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    });
    EXPECT_EQ(offered, QStringLiteral("更新那个联系人"));
    // Contacts left alone because the book has them are counted apart: 2 read, 0 imported, and
    // still 0 under 跳过, which is for cards that could not be taken.
    EXPECT_EQ(box(QStringLiteral("完成"))->text,
              QStringLiteral("读取 2 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，"
                             "已有的联系人 2 个没有导入"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("李四"), QStringLiteral("张三")}));
}

// Categories an import adds move "全部" down the lists; the lists must still name what the cards
// show, also in a book that had no categories at all.
TEST_F(TransferButtonsTest, listsNameWhatTheCardsShowAfterAnImportAddsCategories)
{
    dm.AddFriendType(QStringLiteral("朋友"));
    startAtMainPage();
    // The book has no 资料 categories yet, so this list starts with nothing selected. The last check
    // of the test relies on that start.
    ASSERT_EQ(selectedOption(QStringLiteral("KU_MsgType")), QString());
    reloadingAfter([&] { chooseWithKey(QStringLiteral("KU_FriendType"), Qt::Key_Down); });
    ASSERT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("全部"));

    const QString path = scratch.filePath(QStringLiteral("mine.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Li Lei\r\nCATEGORIES:My Contacts\r\n"
               "END:VCARD\r\n");
    file.close();
    FileChooser::setNextFileName(path);
    // pressOk takes any QDialog, so it can be passed as it is where nothing in the dialog needs
    // changing.
    whenShown<ImportDialog>(pressOk);
    reloadingAfter([&] {
        mouseClick(QStringLiteral("KU_ImportBtn"));
        ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    });

    EXPECT_EQ(js(QStringLiteral("Array.from(document.getElementById('KU_FriendType').options)"
                                ".map(o=>o.text).join('|')"))
                  .toString(),
              QStringLiteral("朋友|My Contacts|全部"));
    // 全部 was second in the list before the import and is third after it. A selection kept by
    // position would now name My Contacts.
    EXPECT_EQ(selectedOption(QStringLiteral("KU_FriendType")), QStringLiteral("全部"));
    EXPECT_EQ(selectedOption(QStringLiteral("KU_MsgType")), QStringLiteral("全部"));
}

TEST_F(TransferButtonsTest, ownFieldNamesTheSettingsFileCannotHoldStillImport)
{
    startAtMainPage();
    FileChooser::setNextFileName(fixture("own-field-names.vcf"));
    whenShown<ImportDialog>(pressOk);
    // The click stands outside reloadingAfter because the test reads only the message box and
    // nothing from the page.
    mouseClick(QStringLiteral("KU_ImportBtn"));
    ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    EXPECT_EQ(box(QStringLiteral("完成"))->text,
              QStringLiteral("读取 1 个联系人，导入 1 个，跳过 0 个，新建字段 3 个"));
}

TEST_F(TransferButtonsTest, badCardsAreSkippedWhenTheUserAgrees)
{
    startAtMainPage();
    FileChooser::setNextFileName(fixture("broken.vcf"));
    whenShown<ImportDialog>(pressOk);
    mouseClick(QStringLiteral("KU_ImportBtn"));
    ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    ASSERT_TRUE(box(QStringLiteral("询问")));
    // The question opens with the first bad card alone, while the closing box lists both. Cards
    // are numbered by their place in the file, and each is given with the line it begins on.
    EXPECT_TRUE(box(QStringLiteral("询问"))
                    ->text.startsWith(QStringLiteral("第 2 张名片（第 5 行）：第 8 行无法识别")));
    EXPECT_EQ(
        box(QStringLiteral("完成"))->text,
        QStringLiteral("读取 4 个联系人，导入 2 个，跳过 2 个，新建字段 1 个\n\n跳过的联系人：\n"
                       "第 2 张名片（第 5 行）：第 8 行无法识别\n"
                       "第 3 张名片（第 10 行）：名片没有以 END:VCARD 结束"));
    // Five slots leave room for more than the two contacts expected, so a bad card that slipped in
    // would be counted: 4 read less 2 skipped leaves 2.
    std::vector<TPerson> persons(5);
    int page = 1;
    int pageCount = 1;
    dm.GetFriendPage(&persons, 0, 0, page, 5, pageCount);
    EXPECT_EQ(std::count_if(persons.begin(), persons.end(),
                            [](const TPerson& p) { return p.FriendId >= 0; }),
              2);
}

TEST_F(TransferButtonsTest, exportButtonWritesTheChosenFormat)
{
    // The order of these calls matters: the field names the category 基本, and the contact needs the
    // id of 朋友.
    dm.AddMsgType(QStringLiteral("基本"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 20));
    dm.AddFriendType(QStringLiteral("朋友"));
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名")};
    // One value tries three rules of the export: the leading = looks like a formula, the comma
    // forces quoting, and the inner quotes must be doubled.
    person.Values = {QStringLiteral("=张, \"三\"")};
    ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(QStringLiteral("朋友"))));
    startAtMainPage();

    const QString path = scratch.filePath(QStringLiteral("朋友.csv"));
    FileChooser::setNextFileName(path);
    whenShown<ExportDialog>([](ExportDialog* dialog) {
        // CSV, UTF-8 is the third format; only the shown category.
        QTest::keyClick(dialog->formatBox(), Qt::Key_Down);
        QTest::keyClick(dialog->formatBox(), Qt::Key_Down);
        QTest::mouseClick(static_cast<QWidget*>(dialog->scopeButton(ExportDialog::Scope::Category)),
                          Qt::LeftButton);
        pressOk(dialog);
    });
    mouseClick(QStringLiteral("KU_ExportBtn"));
    ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    EXPECT_TRUE(
        box(QStringLiteral("完成"))->text.startsWith(QStringLiteral("导出 1 个联系人，1 个字段")));
    // The value =张, "三" first gets an apostrophe in front, then its quotes are doubled and the
    // whole is quoted, giving "'=张, ""三""". The file begins with the three bytes of the UTF-8 byte
    // order mark.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // "防止表格软件执行公式" is ticked at first.
    EXPECT_EQ(file.readAll(),
              "\xEF\xBB\xBF" +
                  QStringLiteral("姓名,联系人类别\r\n\"'=张, \"\"三\"\"\",朋友\r\n").toUtf8());
    // Closed so that the same QFile can be opened again on what the second export writes.
    file.close();

    // Unticked, cells are written exactly; the mapping dialog's box takes a prefixed file back.
    FileChooser::setNextFileName(path);
    whenShown<ExportDialog>([](ExportDialog* dialog) {
        QTest::keyClick(dialog->formatBox(), Qt::Key_Down);
        QTest::keyClick(dialog->formatBox(), Qt::Key_Down);
        // The box starts ticked, so one click turns the protection off.
        tick(dialog->noFormulasBox());
        pressOk(dialog);
    });
    // Without this the 完成 box of the first export would end the wait at once.
    boxes.clear();
    mouseClick(QStringLiteral("KU_ExportBtn"));
    ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(QStringLiteral("\"=张, \"\"三\"\"\",朋友").toUtf8()));
}

TEST_F(TransferButtonsTest, mappingDialogBoxRemovesTheFormulaPrefix)
{
    const QString path = scratch.filePath(QStringLiteral("prefixed.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("姓名,备注\r\n'=1+1,''=x\r\n").toUtf8());
    file.close();
    startAtMainPage();
    FileChooser::setNextFileName(path);
    whenShown<ImportDialog>([](ImportDialog* dialog) {
        tick(dialog->prefixedBox());
        pressOk(dialog);
    });
    reloadingAfter([&] {
        mouseClick(QStringLiteral("KU_ImportBtn"));
        ASSERT_TRUE(waitForBox(QStringLiteral("完成")));
    });
    std::vector<TPerson> persons(5);
    int page = 1;
    int pageCount = 1;
    dm.GetFriendPage(&persons, 0, 0, page, 5, pageCount);
    // One apostrophe goes from each cell: '=1+1 becomes =1+1, and ''=x becomes '=x, so text that
    // had an apostrophe of its own keeps it.
    EXPECT_EQ(persons[0].Values, (QStringList{QStringLiteral("=1+1"), QStringLiteral("'=x")}));
}
