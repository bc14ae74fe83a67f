#include "ApplicationEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The widget a key event is for: the receiver itself, or the top-level widget of the window
// that received it.
const QWidget* widgetOf(QObject* receiver)
{
    if (receiver->isWidgetType())
        return static_cast<const QWidget*>(receiver);
    if (!receiver->isWindowType())
        return nullptr;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == receiver)
            return top;
    }
    return nullptr;
}

constexpr char kEnterMovesFocus[] = "qingheEnterMovesFocus";

// Message boxes, drop-down lists and the other dialogs are windows of their own and unmarked:
// there Enter presses the default button or takes the highlighted item, as on any desktop.
bool movesFocusOnEnter(QObject* receiver)
{
    const QWidget* widget = widgetOf(receiver);
    return widget && widget->window()->property(kEnterMovesFocus).toBool();
}

} // namespace

TApplicationEvents::TApplicationEvents(QObject* parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (OnMessage && OnMessage(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}

void letEnterMoveFocus(QWidget* window)
{
    window->setProperty(kEnterMovesFocus, true);
}

bool translateEnterToTab(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        !movesFocusOnEnter(receiver))
        return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QKeyEvent tab(event->type(), modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                  modifiers, QStringLiteral("\t"), key->isAutoRepeat());
    QCoreApplication::sendEvent(receiver, &tab);
    return true;
}
