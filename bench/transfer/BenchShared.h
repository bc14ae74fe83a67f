#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QUuid>

#include <algorithm>
#include <ctime>
#include <functional>

// What the transfer benchmarks share: a connection of their own, and the best of a few runs of
// a piece of work by the wall clock and by processor time.

inline QSqlDatabase connect(const QString& path)
{
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QUuid::createUuid().toString());
    db.setDatabaseName(path);
    db.open();
    return db;
}

struct Timing
{
    double wallMs = 1e12;
    double cpuMs = 1e12; // this process's processor time: what a busy shared machine does not blur
};

inline double cpuNowMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// How many runs a figure is the best of.
constexpr int kBestOf = 5;

// prepare runs before each run, outside the time.
inline Timing best(const std::function<void()>& prepare, const std::function<void()>& work,
                   int repeats = kBestOf)
{
    Timing result;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuNowMs();
        work();
        result.cpuMs = std::min(result.cpuMs, cpuNowMs() - cpuStart);
        result.wallMs = std::min(result.wallMs, timer.nsecsElapsed() / 1e6);
    }
    return result;
}
