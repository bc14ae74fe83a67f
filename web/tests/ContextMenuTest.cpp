/*
 * Opens the page's context menu with real mouse clicks and checks its items and what they do.
 * Tests start with bridge.htm loaded, right-click at a point and look for a visible QMenu among
 * the application's top-level windows. Items are chosen by clicking where they are drawn, so the
 * menu closes and acts as it would for a user.
 */
#include "WebTestWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

namespace {

class ContextMenuTest : public WebTest
{
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        w->load(QStringLiteral("bridge.htm"));
    }

    void TearDown() override
    {
        // A menu left open, as the last test does, would be found by the next test as its own.
        if (QMenu* menu = openMenu())
            menu->close();
    }

    static QMenu* openMenu()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
                return menu;
        }
        return nullptr;
    }

    // A real right click; the menu that opens, or none after a second.
    QMenu* rightClick(const QPoint& at)
    {
        // The web view takes mouse and key input through its focus proxy, so events are sent to
        // that widget, not to the view.
        QTest::mouseClick(w->view.focusProxy(), Qt::RightButton, {}, at);
        return waitUntil([] { return openMenu() != nullptr; }, 1000) ? openMenu() : nullptr;
    }

    static QStringList texts(const QMenu* menu)
    {
        QStringList all;
        for (const QAction* action : menu->actions())
            all << action->text();
        return all;
    }

    static QAction* item(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

    static void choose(QMenu* menu, const QString& text)
    {
        if (QAction* action = item(menu, text))
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
};

TEST_F(ContextMenuTest, inAnInputOffersTheFourEditCommandsInChineseAndTheyAct)
{
    // Text left from earlier could otherwise satisfy the clipboard check at the end.
    QApplication::clipboard()->clear();
    w->click(QStringLiteral("KU_Name"));
    QMenu* menu = rightClick(*w->centre(QStringLiteral("KU_Name")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu), (QStringList{QStringLiteral("剪切"), QStringLiteral("复制"),
                                        QStringLiteral("粘贴"), QStringLiteral("全选")}));
    EXPECT_FALSE(item(menu, QStringLiteral("复制"))->isEnabled()) << "nothing is selected yet";
    choose(menu, QStringLiteral("全选"));
    // The old menu must be gone first, or the next rightClick could return it instead of the new
    // one.
    ASSERT_TRUE(waitUntil([] { return openMenu() == nullptr; }, 2000));

    menu = rightClick(*w->centre(QStringLiteral("KU_Name")));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(item(menu, QStringLiteral("复制"))->isEnabled());
    choose(menu, QStringLiteral("复制"));
    // The page does the copying in its own time, so the clipboard is polled.
    EXPECT_TRUE(waitUntil([] { return QApplication::clipboard()->text() == QStringLiteral("初始"); }, 3000))
        << QApplication::clipboard()->text().toStdString();
}

TEST_F(ContextMenuTest, onSelectedTextOffersOnlyCopyAndElsewhereNothing)
{
    // A point 20 pixels in from the bottom right corner, where the page is expected to have no
    // content.
    const QPoint blank(w->view.width() - 20, w->view.height() - 20);
    EXPECT_EQ(rightClick(blank), nullptr);

    // The whole page selected from the keyboard, as a user who wants to copy it does.
    QTest::mouseClick(w->view.focusProxy(), Qt::LeftButton, {}, blank);
    QTest::keyClick(w->view.focusProxy(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil(
        [this] { return w->eval(QStringLiteral("String(window.getSelection())")).toString().contains(QStringLiteral("cell")); },
        3000));
    QMenu* menu = rightClick(*w->centre(QStringLiteral("KU_Cell")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu), QStringList{QStringLiteral("复制")});
}

} // namespace
