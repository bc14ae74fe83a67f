#pragma once

#include <QObject>

#include <functional>

class QEvent;
class QWidget;

// Sees every event of the application before it is delivered; the page controller in
// charge assigns OnMessage. The handler returns true when it took the event.
class TApplicationEvents : public QObject
{
    Q_OBJECT
public:
    explicit TApplicationEvents(QObject* parent = nullptr);

    std::function<bool(QObject* receiver, QEvent* event)> OnMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Marks a window whose fields Enter moves between: the main window with its pages, the options
// dialog and the About box. Every other window keeps Enter for its default button.
void letEnterMoveFocus(QWidget* window);

// Turns a Return or Enter key press (and its release) into Tab for the same receiver when it is
// in a window marked above, so Enter moves the focus on and never acts on the focused element.
// True when it turned the key.
bool translateEnterToTab(QObject* receiver, QEvent* event);
