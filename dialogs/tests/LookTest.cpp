/*
 * Checks the appearance of the options dialog and the About box: fixed sizes, positions, captions
 * that are not cut, colours on the right background and long paths shortened to fit. A shared
 * helper measures the labels and buttons of a dialog, and tests add the exact geometry they care
 * about. The last test is disabled by its name and writes pictures instead of guarding the layout.
 * It fills a book, walks through the tabs and saves each one.
 */
#include "About.h"
#include "DialogFixture.h"
#include "DropTargetListBox.h"
#include "OpenedUrls.h"
#include "RuntimeLayout.h"
#include "Shape.h"
#include "ShownMessageBox.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

using DialogLookTest = DialogFixture;

namespace {

// Room a text keeps from the edges of its button.
constexpr int kTextRoom = 4;

// Every caption lies inside its parent, is not cut by its own widget and keeps some room:
// inside its button, or the style's spacing before the box beside its label.
void expectTextsFit(const QWidget& dialog)
{
    // findChildren() searches the whole tree, so labels on tabs that are not showing are measured
    // as well.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
        // A wrapped label may be narrower than its text, so the height needed at its present width
        // is compared instead.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
            continue;
        }
        EXPECT_LE(label->sizeHint().width(), label->width());
        // The end of the text is taken from the size hint, not from the label's right edge, since
        // a label may be wider than its words. A label at x 10 with a hint of 50 ends at 60.
        const int textEnd = label->x() + label->sizeHint().width();
        // Only direct children of the same parent are looked at, because their coordinates are
        // comparable with the label's.
        for (const QWidget* box :
             label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Counts as beside the label: an edit or combo box that does not start left of it and
            // overlaps it vertically. Boxes on other rows are ignored.
            const bool besideOnItsRow =
                (qobject_cast<const QLineEdit*>(box) || qobject_cast<const QComboBox*>(box)) &&
                box->x() >= label->x() && box->y() < label->geometry().bottom() &&
                box->geometry().bottom() > label->y();
            if (besideOnItsRow)
                EXPECT_GE(box->x() - textEnd,
                          label->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing))
                    << "before the box at " << box->x();
        }
    }
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
        // The room is required on both sides: a caption 30 pixels wide needs a button of at least
        // 38.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 2 * kTextRoom,
                  button->width());
    }
}

} // namespace

TEST_F(DialogLookTest, optionsDialogKeepsItsFixedSizeAndUncutTexts)
{
    TForm2& form = open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("青禾通讯录选项设置"));
    EXPECT_EQ(form.SortFieldBtn->geometry(), QRect(191, 13, 33, 19));
    EXPECT_EQ(form.UserName->y(), 91);
    EXPECT_EQ(form.ConditionCb1->geometry(), QRect(313, 91, 120, 22));
    EXPECT_EQ(form.size(), QSize(586, 449));
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.font().pixelSize(), 13);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("其它设置"));
    EXPECT_EQ(form.Add2->toolTip(), QStringLiteral("增加"));
    EXPECT_EQ(form.TypeCb->toolTip(), QStringLiteral("字段类型"));
    EXPECT_EQ(form.SizeEd->toolTip(), QStringLiteral("字段大小"));
    expectTextsFit(form);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    for (const QPushButton* button : form.findChildren<QPushButton*>())
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->text().toStdString();
}

TEST_F(DialogLookTest, aboutBoxShowsItsTextsOnTheTwoHalves)
{
    TForm3 about(&owner);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("青禾通讯录"));
    EXPECT_EQ(about.size(), QSize(428, 287));
    expectTextsFit(about);
    QStringList tooltips;
    for (const QLabel* label : about.findChildren<QLabel*>())
        tooltips << label->toolTip();
    // The tooltip has to carry the full path of the database, whatever the label itself has room
    // for.
    EXPECT_TRUE(tooltips.contains(RuntimeLayout().databaseFile()))
        << tooltips.join(u'|').toStdString();

    // Blue words stand on the white half, white words on the blue one.
    const QRect whiteHalf(2, 34, 212, 251);
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        const QColor colour = label->palette().color(QPalette::WindowText);
        if (colour == shapeBlue())
            EXPECT_TRUE(whiteHalf.contains(label->geometry())) << label->text().toStdString();
        if (colour == Qt::white && label->text() != QStringLiteral("关于"))
            EXPECT_FALSE(whiteHalf.intersects(label->geometry())) << label->text().toStdString();
    }
}

// A deep folder, as a long home folder or checkout gives, keeps the box's fixed size: the paths
// are elided in the middle and shown whole as tooltips, and the button opens the book's folder.
TEST_F(DialogLookTest, aboutBoxElidesLongPathsAndOpensTheBooksFolder)
{
    const QTemporaryDir root;
    QString folder = root.path();
    // The folder grows past 200 characters, is cut to 199 and gets a final letter, so the path has
    // exactly 200 characters.
    while (folder.size() < 200)
        folder += QStringLiteral("/很长的文件夹 <名字> 'x' \"y\"");
    folder.truncate(199);
    folder += u'z'; // never a trailing "/"
    // The 数据 folder is made before the layout is built, and the layout must then come out as
    // portable for the paths below to lie in this folder.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/数据")));
    const RuntimeLayout layout(folder);
    ASSERT_TRUE(layout.isPortable());
    TForm3 about(&owner, layout);
    EXPECT_EQ(about.size(), QSize(428, 287));
    expectTextsFit(about);

    // Starts at x 214, where the white half of the previous test ends (2 + 212).
    const QRect blueHalf(214, 34, 213, 251);
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("通讯录："), layout.databaseFile()},
        {QStringLiteral("设置："), layout.settingsFile()}};
    for (const auto& [caption, path] : lines) {
        SCOPED_TRACE(path.toStdString());
        const QList<QLabel*> shown = about.findChildren<QLabel*>();
        // The label is looked up by its tooltip, since its own text is shortened and no longer
        // equals the path.
        const auto line = std::find_if(shown.begin(), shown.end(), [&](const QLabel* label) {
            return label->toolTip() == path;
        });
        ASSERT_NE(line, shown.end());
        const QString text = (*line)->text();
        // Eliding in the middle keeps both ends: the caption with the first four characters of the
        // folder, the last four of the path, and U+2026 between them.
        EXPECT_TRUE(text.startsWith(caption + folder.left(4))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(path.right(4))) << text.toStdString();
        EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
        EXPECT_TRUE(blueHalf.contains((*line)->geometry()));
    }

    OpenedUrls opened;
    // Catches the request that would otherwise open a file manager. The handler is removed before
    // `opened` goes out of scope, because Qt keeps only a pointer to it.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    QTest::mouseClick(about.OpenDataFolderBtn, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toLocalFile(), folder + QStringLiteral("/数据"));
    EXPECT_TRUE(blueHalf.contains(about.OpenDataFolderBtn->geometry()));
    EXPECT_TRUE(boxes.empty());
}

// Renders the README's pictures: run with --gtest_also_run_disabled_tests and
// QINGHE_SCREENSHOT_DIR set to the folder to write.
TEST_F(DialogLookTest, DISABLED_screenshots)
{
    const QDir target(qEnvironmentVariable("QINGHE_SCREENSHOT_DIR"));
    ASSERT_TRUE(target.exists());
    // Categories, fields and search settings are stored before the dialog opens, so the first
    // picture already shows them.
    addCategoriesWithFields(
        {{QStringLiteral("基本资料"),
          {QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("电子邮件")}},
         {QStringLiteral("工作"), {QStringLiteral("公司")}},
         {QStringLiteral("其它"), {}}});
    for (const QString& friendType :
         {QStringLiteral("同学"), QStringLiteral("同事"), QStringLiteral("家人")})
        ASSERT_TRUE(dm.AddFriendType(friendType));
    TIniFile ini(configPath());
    ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QStringLiteral("姓名"));
    ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件2"), QStringLiteral("手机"));
    TForm2& form = open();
    form.UserPass->setText(QStringLiteral("secret"));
    form.UserPassSure->setText(QStringLiteral("secret"));

    EXPECT_TRUE(form.grab().save(target.filePath(QStringLiteral("options-fields.png"))));

    // The question "-" asks, shown for real and answered with Cancel once it is saved.
    MsgBox::setAnswerer(nullptr);
    // Registered before the click, since the click does not return until the message box is
    // closed.
    whenMessageBoxShows([&](QMessageBox& box) {
        EXPECT_TRUE(box.grab().save(target.filePath(QStringLiteral("message-box.png"))));
        box.reject();
    });
    form.Delete1->click();
    // The question was rejected, so all three categories are still there for the next pictures.
    EXPECT_EQ(form.ListBox1->count(), 3);

    QTest::mouseClick(form.PageControl1->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      form.PageControl1->tabBar()->tabRect(1).center());
    EXPECT_TRUE(form.grab().save(target.filePath(QStringLiteral("options-other.png"))));

    // A backup made on demand, then one made by deleting a field; the newest is chosen.
    for (const QString& name :
         {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")})
        sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名) VALUES (1, ?)"), {name});
    dm.MakeBackup(store::BackupKind::OnDemand);
    ASSERT_TRUE(dm.DeleteField(QStringLiteral("公司")));
    QTest::mouseClick(form.PageControl1->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      form.PageControl1->tabBar()->tabRect(2).center());
    form.BackupList->setCurrentItem(form.BackupList->topLevelItem(0));
    EXPECT_TRUE(form.grab().save(target.filePath(QStringLiteral("options-backup.png"))));
    QTest::mouseClick(form.PageControl1->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      form.PageControl1->tabBar()->tabRect(3).center());
    form.SyncAddress->setText(QStringLiteral("https://dav.example.org/"));
    form.SyncUser->setText(QStringLiteral("anna"));
    form.SyncPassword->setText(QStringLiteral("secret"));
    // The entry is put in directly, so the picture needs no server to list one.
    form.SyncBookCb->addItem(QStringLiteral("联系人"));
    EXPECT_TRUE(form.grab().save(target.filePath(QStringLiteral("options-sync.png"))));
    TForm3 about(&owner);
    about.show();
    EXPECT_TRUE(about.grab().save(target.filePath(QStringLiteral("about.png"))));
}
