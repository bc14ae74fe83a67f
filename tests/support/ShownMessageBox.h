#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Runs act on the message box the next modal loop shows, once it is up: call it just before
// the action that shows a real box. Fails the test when no box comes.
template <typename Act> void whenMessageBoxShows(Act act)
{
    QTimer::singleShot(0, [act] {
        QMessageBox* box = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible();
        });
        EXPECT_TRUE(shown) << "no message box came up";
        if (shown)
            act(*box);
    });
}
