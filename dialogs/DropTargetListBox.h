#pragma once

#include "ClickListBox.h"

#include <functional>

// A list box that other list boxes drop items on. It never takes the dragged data itself:
// OnDragOver decides whether a drop is accepted, OnDragDrop acts on it. Positions are in
// the list's viewport. While a drag is over it, the item under the pointer is framed.
class DropTargetListBox : public ClickListBox
{
    Q_OBJECT
public:
    explicit DropTargetListBox(QWidget* parent);

    std::function<bool(QObject* source, QPoint pos)> OnDragOver;
    std::function<void(QObject* source, QPoint pos)> OnDragDrop;

    // Frames the item at pos (none when pos lies below the last item) until the drag ends.
    void frameItemAt(QPoint pos);
    int framedRow() const { return m_framedRow; }
    // Drawn by the list itself: the styles' focus frames show only after keyboard use.
    QColor frameColor() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void acceptOrIgnore(QDragMoveEvent* event);
    void clearFrame();

    int m_framedRow = -1;
};
