#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>

// Two clicks inside the double-click time, as a quick user's: QTest keeps its clicks apart
// unless told otherwise.
inline void doubleClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}
