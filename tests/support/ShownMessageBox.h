#pragma once

#include <QAbstractButton>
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

// Answers real message boxes as they show, each by a mouse click on the button captioned with
// the next of `answers`, or on 确定 once they run dry, so no box a test did not expect can hang
// it. Their texts are kept in `shown`.
class MessageBoxClicker
{
public:
    MessageBoxClicker()
    {
        m_watch.callOnTimeout([this] { answerShownBox(); });
        m_watch.start(10);
    }

    QStringList answers;
    QStringList shown;

private:
    void answerShownBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        shown << box->text();
        const QString caption = answers.isEmpty() ? QStringLiteral("确定") : answers.takeFirst();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == caption)
                QTest::mouseClick(button, Qt::LeftButton);
    }

    QTimer m_watch;
};
