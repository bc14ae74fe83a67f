#pragma once

#include <QListWidget>

#include <functional>

// A list box whose OnClick runs as a user sees a click: at every press on an item, the one
// already chosen too; when a click takes the highlight away (below the last item, or with
// Ctrl); and at every change of the current item made by keys or by code.
class ClickListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit ClickListBox(QWidget* parent);

    std::function<void()> OnClick;

    // The item the list shows as chosen. Qt keeps a current item after a click below the
    // last item or a Ctrl+click has taken the highlight away; that one is not chosen.
    QListWidgetItem* selectedItem() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void raiseClick();

    bool m_inInput = false;
};
