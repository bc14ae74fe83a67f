#include "ApplicationEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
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

// In a message box Enter presses the default button, and in an open drop-down list it takes
// the highlighted item, as everywhere on the desktop.
bool keepsEnter(QObject* receiver)
{
    const QWidget* widget = widgetOf(receiver);
    if (!widget)
        return false;
    const QWidget* window = widget->window();
    return qobject_cast<const QMessageBox*>(window) || window->windowType() == Qt::Popup;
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

bool translateEnterToTab(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || keepsEnter(receiver))
        return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QKeyEvent tab(event->type(), modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                  modifiers, QStringLiteral("\t"), key->isAutoRepeat());
    QCoreApplication::sendEvent(receiver, &tab);
    return true;
}
