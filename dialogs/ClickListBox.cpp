/*
 * Passes presses, releases, keys and current row changes on to OnClick. Each input handler holds
 * m_inInput true while the base class works, which mutes the currentRowChanged path, and then
 * judges from the result whether to raise the click itself.
 */
#include "ClickListBox.h"

#include <QMouseEvent>
#include <QScopedValueRollback>

ClickListBox::ClickListBox(QWidget* parent) : QListWidget(parent)
{
    // Mouse and keys raise their click once the list has taken them in.
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (!m_inInput)
            raiseClick();
    });
}

QListWidgetItem* ClickListBox::selectedItem() const
{
    QListWidgetItem* current = currentItem();
    return current && current->isSelected() ? current : nullptr;
}

void ClickListBox::raiseClick()
{
    if (OnClick)
        OnClick();
}

void ClickListBox::mousePressEvent(QMouseEvent* event)
{
    {
        // The rollback ends with this inner block, before OnClick runs, so a row change made by
        // the OnClick code still raises a click of its own.
        const QScopedValueRollback inInput(m_inInput, true);
        QListWidget::mousePressEvent(event);
    }
    if (itemAt(event->position().toPoint()))
        raiseClick();
}

void ClickListBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt takes the highlight away only when the button comes up.
    const QListWidgetItem* chosen = selectedItem();
    {
        const QScopedValueRollback inInput(m_inInput, true);
        QListWidget::mouseReleaseEvent(event);
    }
    if (selectedItem() != chosen)
        raiseClick();
}

void ClickListBox::keyPressEvent(QKeyEvent* event)
{
    const int row = currentRow();
    const QListWidgetItem* chosen = selectedItem();
    {
        const QScopedValueRollback inInput(m_inInput, true);
        QListWidget::keyPressEvent(event);
    }
    // The row alone is not enough: a key can change the highlight and leave the current row where
    // it was.
    if (currentRow() != row || selectedItem() != chosen)
        raiseClick();
}
