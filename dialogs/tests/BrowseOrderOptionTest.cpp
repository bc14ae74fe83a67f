/*
 * Checks that the browse order chosen in the options dialog and the one kept in config.ini agree,
 * in both directions. One test opens the dialog on settings without an order, the other picks
 * orders with the mouse, reads the file after each pick and then opens a second dialog on it.
 */
#include "BrowseSettings.h"
#include "DialogFixture.h"
#include "IniFile.h"
#include "OptionSetup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

using BrowseOrderOptionTest = DialogFixture;

TEST_F(BrowseOrderOptionTest, settingsWithoutAnOrderShowEntryOrder)
{
    // An unrelated key makes the settings file exist while the order is still missing from it.
    TIniFile(configPath())
        .WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QStringLiteral("姓名"));
    TForm2& form = open();
    EXPECT_EQ(form.BrowseOrderCb->currentText(), QStringLiteral("录入顺序"));
    EXPECT_EQ(browseOrder(TIniFile(configPath())), BrowseOrder::Entry);
}

TEST_F(BrowseOrderOptionTest, aClickedOrderIsKeptInTheSettings)
{
    TForm2& form = open();
    QTabBar* tabs = form.PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QStringList expected = {QStringLiteral("录入顺序"), QStringLiteral("最新在前"),
                                  QStringLiteral("按姓名")};
    // Neither row is the default, row 0; ending on row 1 makes 最新在前 the value the reopened dialog
    // must show.
    for (int row : {2, 1}) {
        QTest::mouseClick(form.BrowseOrderCb, Qt::LeftButton);
        QAbstractItemView* view = form.BrowseOrderCb->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->window()->isVisible(); }));
        const QPoint item = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseMove(view->viewport(), item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->window()->isVisible(); }));
        // Read while the dialog is still open, so the pick has to be written at once, not on
        // closing.
        EXPECT_EQ(
            TIniFile(configPath())
                .ReadString(QStringLiteral("浏览"), QStringLiteral("浏览顺序"), QString()),
            expected[row]);
    }
    dialog.reset();
    EXPECT_EQ(open().BrowseOrderCb->currentText(), QStringLiteral("最新在前"));
}

} // namespace
