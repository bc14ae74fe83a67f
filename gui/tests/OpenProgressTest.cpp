/*
 * Checks when OpenProgress shows its dialog, by finding the dialog among the application's
 * top-level windows and reading its properties.
 */
#include "OpenProgress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QProgressDialog* shownProgress()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

TEST(OpenProgress, showsOnlyWorkThatTakesASecondAndGoesWhenItIsDone)
{
    QWidget owner;
    {
        OpenProgress quick(&owner);
        for (int done = 0; done <= 10; ++done)
            quick.step(done, 10);
        // All eleven steps run without a pause, so not even the finished count may have brought up
        // a dialog.
        EXPECT_EQ(shownProgress(), nullptr);
    }

    OpenProgress slow(&owner);
    slow.step(0, 10);
    // The sleep handles no events, so the dialog must come from the step after it.
    QTest::qSleep(1100);
    slow.step(1, 10);
    const QProgressDialog* dialog = shownProgress();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("青禾通讯录"));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->value(), 1);
    EXPECT_EQ(dialog->maximum(), 10);
    slow.step(10, 10);
    EXPECT_EQ(shownProgress(), nullptr);
}
