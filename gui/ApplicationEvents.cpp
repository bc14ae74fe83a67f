#include "ApplicationEvents.h"

#include <QCoreApplication>
#include <QKeyEvent>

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
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QKeyEvent tab(event->type(), modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                  modifiers, QStringLiteral("\t"), key->isAutoRepeat());
    QCoreApplication::sendEvent(receiver, &tab);
    return true;
}
