#pragma once

#include <QObject>

#include <functional>

class QEvent;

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

// Turns a Return or Enter key press (and its release) into Tab for the same receiver, so
// Enter moves the focus on and never acts on the focused element of a page or dialog.
// Message boxes and open drop-down lists keep their Enter. True when it turned the key.
bool translateEnterToTab(QObject* receiver, QEvent* event);
