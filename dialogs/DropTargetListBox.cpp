#include "DropTargetListBox.h"

#include <QDragMoveEvent>
#include <QPainter>

DropTargetListBox::DropTargetListBox(QWidget* parent) : ClickListBox(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void DropTargetListBox::frameItemAt(QPoint pos)
{
    const QModelIndex index = indexAt(pos);
    m_framedRow = index.isValid() ? index.row() : -1;
    viewport()->update();
}

void DropTargetListBox::clearFrame()
{
    m_framedRow = -1;
    viewport()->update();
}

void DropTargetListBox::acceptOrIgnore(QDragMoveEvent* event)
{
    const bool accepted = OnDragOver && OnDragOver(event->source(), event->position().toPoint());
    if (!accepted) {
        event->ignore();
        return;
    }
    // A copy, never a move: the source list must not drop its item on its own; the handler
    // decides what becomes of it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropTargetListBox::dragEnterEvent(QDragEnterEvent* event)
{
    acceptOrIgnore(event);
}

void DropTargetListBox::dragMoveEvent(QDragMoveEvent* event)
{
    acceptOrIgnore(event);
}

void DropTargetListBox::dragLeaveEvent(QDragLeaveEvent*)
{
    clearFrame();
}

void DropTargetListBox::dropEvent(QDropEvent* event)
{
    clearFrame();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (OnDragDrop)
        OnDragDrop(event->source(), event->position().toPoint());
}

QColor DropTargetListBox::frameColor() const
{
    // Darker than the highlight, so the frame shows on the chosen item too.
    return palette().color(QPalette::Highlight).darker(170);
}

void DropTargetListBox::paintEvent(QPaintEvent* event)
{
    ClickListBox::paintEvent(event);
    if (m_framedRow < 0 || m_framedRow >= count())
        return;
    QPainter painter(viewport());
    painter.setPen(frameColor());
    painter.setBrush(Qt::NoBrush);
    // Two pixels wide, along the inside of the item's edge.
    const QRect edge = visualItemRect(item(m_framedRow));
    painter.drawRect(edge.adjusted(0, 0, -1, -1));
    painter.drawRect(edge.adjusted(1, 1, -2, -2));
}
