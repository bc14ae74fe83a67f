#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Runs act on the dialog of that type the next modal loop shows, once it is up: call it just
// before the action that shows it. Fails the test when none comes.
template <typename Dialog, typename Act> void whenModalShows(Act act)
{
    QTimer::singleShot(0, [act] {
        Dialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        });
        EXPECT_TRUE(shown) << "no " << Dialog::staticMetaObject.className() << " came up";
        if (shown)
            act(*dialog);
    });
}

// The same for a real message box.
template <typename Act> void whenMessageBoxShows(Act act)
{
    whenModalShows<QMessageBox>(act);
}
