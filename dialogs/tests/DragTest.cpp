#include "DialogFixture.h"
#include "DropTargetListBox.h"

#include <QTest>
#include <QTimer>
#include <QWindow>

// Drags with the mouse need a window system: offscreen ends every drag the moment it starts.
using DragTest = DialogFixture;

namespace {

QPoint centreOfRow(const QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

struct DragSeen
{
    int framedRow = -1;
    QImage target; // the category list as it looked with the field over it
};

// Presses on a field, moves past the drag distance and on to a point of the category list,
// looks at that list and lets go there.
DragSeen dragField(TForm2& form, int fieldRow, QPoint inCategories)
{
    QWindow* window = form.windowHandle();
    const QPoint from =
        form.ListBox2->viewport()->mapTo(&form, centreOfRow(form.ListBox2, fieldRow));
    const QPoint to = form.ListBox1->viewport()->mapTo(&form, inCategories);
    DragSeen seen;
    bool released = false;
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    // The drag runs a loop of its own until the button comes up: the rest happens in it.
    QTimer::singleShot(100, [&] {
        QTest::mouseMove(window, to - QPoint(0, 2));
        QTest::mouseMove(window, to);
        seen.framedRow = form.ListBox1->framedRow();
        seen.target = form.ListBox1->viewport()->grab().toImage();
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
        released = true;
    });
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, from + QPoint(0, 4 * step));
    EXPECT_TRUE(QTest::qWaitFor([&] { return released; }));
    return seen;
}

// Whether every pixel just inside rect's edge has the colour.
testing::AssertionResult framed(const QImage& image, const QRect& rect, const QColor& colour)
{
    const QRect edge = rect.adjusted(1, 1, -1, -1);
    QList<QPoint> ring;
    for (int x = edge.left(); x <= edge.right(); ++x)
        ring << QPoint(x, edge.top()) << QPoint(x, edge.bottom());
    for (int y = edge.top(); y <= edge.bottom(); ++y)
        ring << QPoint(edge.left(), y) << QPoint(edge.right(), y);
    for (const QPoint point : ring) {
        const QColor seen = image.pixelColor(point);
        if (seen.rgb() != colour.rgb())
            return testing::AssertionFailure()
                   << "pixel " << point.x() << "," << point.y() << " is "
                   << seen.name().toStdString() << ", not " << colour.name().toStdString();
    }
    return testing::AssertionSuccess();
}

} // namespace

TEST_F(DragTest, fieldDraggedOntoACategoryIsFramedThereAndMovesThere)
{
    addCategoriesWithFields({{QStringLiteral("一"), {QStringLiteral("甲"), QStringLiteral("乙")}},
                             {QStringLiteral("二"), {}}});
    TForm2& form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect categoryTwo = form.ListBox1->visualItemRect(form.ListBox1->item(1));

    // Below the last category nothing is framed and nothing moves.
    const DragSeen below = dragField(form, 1, {10, form.ListBox1->viewport()->height() - 3});
    EXPECT_EQ(below.framedRow, -1);
    EXPECT_FALSE(framed(below.target, categoryTwo, form.ListBox1->frameColor()));
    EXPECT_EQ(storedFields(QStringLiteral("一")),
              (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));

    const DragSeen over = dragField(form, 1, categoryTwo.center());
    EXPECT_EQ(over.framedRow, 1);
    EXPECT_TRUE(framed(over.target, categoryTwo, form.ListBox1->frameColor()));
    EXPECT_EQ(storedFields(QStringLiteral("二")), QStringList{QStringLiteral("乙")});
    EXPECT_EQ(texts(form.ListBox2), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(selected(form.ListBox1), QStringLiteral("一"));
    // The frame goes with the drop.
    EXPECT_EQ(form.ListBox1->framedRow(), -1);
    EXPECT_FALSE(framed(form.ListBox1->viewport()->grab().toImage(), categoryTwo,
                        form.ListBox1->frameColor()));
    EXPECT_TRUE(reports.empty());
}
