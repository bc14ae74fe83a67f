#pragma once

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

// Runs the event loop until done() holds or the time is up; true when it held. done() is
// asked each time the loop has handled what came in and is about to sleep, so the wait ends
// with the signal or event that made it true: no polling, no sleeping between looks. Only this
// loop's idle moments ask, not those of a loop nested in it (a handler's document call, or
// one done() itself makes).
template <typename Done> bool waitUntil(Done done, int timeoutMs = 20000)
{
    if (done())
        return true;
    QEventLoop loop;
    const int level = QThread::currentThread()->loopLevel() + 1;
    bool held = false;
    const auto ask = [&] {
        if (held || QThread::currentThread()->loopLevel() != level)
            return;
        held = done();
        if (held)
            loop.quit();
    };
    const QMetaObject::Connection idle = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, ask);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, ask);
    loop.exec();
    QObject::disconnect(idle);
    return held || done();
}
