/*
 * Drives the options dialog with mouse events to check its backup page (index 2) against a book
 * with one category, two fields and one contact. The tests go to that page, press its buttons and
 * compare the backup list, the message boxes and the database. Boxes take one of two routes: while
 * the fixture's answerer is installed they are recorded in `boxes`; once a test removes it, real
 * boxes come up, the clicker presses their buttons and their texts land in `shown`. A test has to
 * read the record that matches its route.
 */
#include "Backup.h"
#include "ClickListBox.h"
#include "DialogFixture.h"
#include "FieldTypes.h"
#include "OpenedUrls.h"
#include "ShownMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

class BackupTabTest : public DialogFixture
{
protected:
    BackupTabTest()
    {
        addCategoriesWithFields(
            {{QStringLiteral("基本"), {QStringLiteral("姓名"), QStringLiteral("手机")}}});
        // The columns 姓名 and 手机 exist only once the fields are added, so the contact goes in
        // second. It is the 1 in rows such as "手动 1".
        sideQuery(
            QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名, 手机) VALUES (0, '张三', '139')"));
    }

    void clickTab(TForm2& form, int index)
    {
        QTabBar* bar = form.PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        // A failed ASSERT leaves this helper, not the calling test, which then runs on with the
        // wrong page showing.
        ASSERT_EQ(form.PageControl1->currentIndex(), index);
    }

    static void clickRow(QTreeWidget* list, int row)
    {
        const QRect place = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    }

    static void clickRow(QListWidget* list, const QString& text)
    {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(found[0]).center());
    }

    // Each row as "kind contacts".
    static QStringList rows(const QTreeWidget* list)
    {
        QStringList all;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            all << list->topLevelItem(row)->text(3) + u' ' + list->topLevelItem(row)->text(1);
        return all;
    }

    // Real boxes are answered in turn by a mouse click on the button of each caption given;
    // their texts are kept in `shown`.
    void answerBoxesWith(const QStringList& buttons) { answers += buttons; }

    MessageBoxClicker clicker;
    // Hides the fixture's deque of the same name: in these tests `answers` holds button captions,
    // not MsgBox::Answer values.
    QStringList& answers = clicker.answers;
    QStringList& shown = clicker.shown;
};

} // namespace

TEST_F(BackupTabTest, backUpDeleteAFieldAndRestoreWithTheMouse)
{
    TForm2& form = open();
    MsgBox::setAnswerer(nullptr); // real boxes from here on
    EXPECT_EQ(form.PageControl1->tabText(2), QStringLiteral("备份与恢复"));
    clickTab(form, 2);
    EXPECT_EQ(form.BackupList->topLevelItemCount(), 0);
    EXPECT_FALSE(form.RestoreBtn->isEnabled());

    QTest::mouseClick(form.BackupNowBtn, Qt::LeftButton);
    EXPECT_EQ(rows(form.BackupList), QStringList{QStringLiteral("手动 1")});
    EXPECT_TRUE(form.RestoreBtn->isEnabled()); // the new backup is the chosen one
    // Read now, while the manual backup is row 0; the automatic one made below pushes it down to
    // row 1.
    const QString onDemandTime = form.BackupList->topLevelItem(0)->text(0);

    // Deleting a field on the other tab backs the book up first; the list shows it on return.
    clickTab(form, 0);
    clickRow(form.ListBox2, QStringLiteral("手机"));
    answerBoxesWith({QStringLiteral("确定")});
    QTest::mouseClick(form.Delete2, Qt::LeftButton);
    ASSERT_EQ(storedFields(), QStringList{QStringLiteral("姓名")});
    clickTab(form, 2);
    EXPECT_EQ(rows(form.BackupList),
              (QStringList{QStringLiteral("自动 1"), QStringLiteral("手动 1")}));

    // The question names the backup's time; 取消 changes nothing.
    clickRow(form.BackupList, 1);
    answerBoxesWith({QStringLiteral("取消")});
    QTest::mouseClick(form.RestoreBtn, Qt::LeftButton);
    // shown[0] is the question about deleting the field, shown[1] the restore question. Making the
    // backup by hand showed no box.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].contains(onDemandTime)) << shown[1].toStdString();
    EXPECT_EQ(storedFields(), QStringList{QStringLiteral("姓名")});
    EXPECT_EQ(form.BackupList->topLevelItemCount(), 2);

    answerBoxesWith({QStringLiteral("确定"), QStringLiteral("确定")}); // the question, then "done"
    // The row is not clicked again: the manual backup has to stay chosen after 取消, which the time
    // in shown[3] confirms.
    QTest::mouseClick(form.RestoreBtn, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[3], QStringLiteral("通讯录已恢复到 %1 的备份").arg(onDemandTime));
    EXPECT_EQ(storedFields(), (QStringList{QStringLiteral("姓名"), QStringLiteral("手机")}));
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 手机 FROM 通讯录表")),
              QStringList{QStringLiteral("139")});
    // Restoring first backs up the current book as 恢复前, so the list grows from two rows to three,
    // newest on top.
    EXPECT_EQ(rows(form.BackupList),
              (QStringList{QStringLiteral("恢复前 1"), QStringLiteral("自动 1"),
                           QStringLiteral("手动 1")}));
    // The fields tab shows the restored book.
    clickTab(form, 0);
    EXPECT_EQ(texts(form.ListBox2), (QStringList{QStringLiteral("姓名"), QStringLiteral("手机")}));
    // A caption left over would mean that an expected box never came up.
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(BackupTabTest, aDamagedBackupIsRefusedWithTheReason)
{
    const QString folder = dm.backupFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The list and the question take kind and time from this name: 手动, and 2026-01-02_03-04-05-006
    // shown as 2026-01-02 03:04:05.
    const QString damaged =
        QDir(folder).filePath(QStringLiteral("通讯录_2026-01-02_03-04-05-006_手动.mdb"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts like an SQLite file, but 0x7f stands where the header's closing zero byte belongs,
    // and the rest is no database either.
    file.write(QByteArray("SQLite format 3").append(4096, '\x7f'));
    file.close();

    TForm2& form = open();
    clickTab(form, 2);
    ASSERT_EQ(rows(form.BackupList), QStringList{QStringLiteral("手动 无法读取")});
    clickRow(form.BackupList, 0);
    QTest::mouseClick(form.RestoreBtn, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 2); // the question, then the refusal
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("2026-01-02 03:04:05")));
    EXPECT_TRUE(boxes[1].text.startsWith(
        QStringLiteral("不能用 %1 恢复：不是完好的通讯录数据库").arg(damaged)))
        << boxes[1].text.toStdString();
    EXPECT_EQ(storedFields(), (QStringList{QStringLiteral("姓名"), QStringLiteral("手机")}));
    // Still one row: the refusal comes without leaving a 恢复前 backup behind.
    EXPECT_EQ(form.BackupList->topLevelItemCount(), 1);
}

TEST_F(BackupTabTest, theFolderButtonOpensTheBackupFolder)
{
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    TForm2& form = open();
    clickTab(form, 2);
    QTest::mouseClick(form.OpenBackupFolderBtn, Qt::LeftButton);
    // The handler is global to the process and points at a local object, so it is removed before
    // the first ASSERT can return early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toLocalFile(), dm.backupFolder());
    EXPECT_TRUE(QFileInfo(dm.backupFolder()).isDir());
    EXPECT_TRUE(boxes.empty());
}
