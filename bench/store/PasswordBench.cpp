// Prints how long one login check takes at the default iteration count: processor time,
// which the count is tuned by, and wall time, which a loaded machine stretches. The load
// average is printed beside them, since the machine may be shared. The verdict: the count is
// at least the least recommended for PBKDF2-HMAC-SHA256, and a check still takes under a
// second of processor time, so a login stays quick.
#include "PasswordHash.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kLeastIterations = 600'000;
constexpr double kMostProcessorSeconds = 1.0;

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Figures
{
    double least;
    double median;
};

Figures figuresOf(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray("unknown");
}

} // namespace

int main()
{
    const QString password = QStringLiteral("通讯录密码123");
    const QString stored = hashPassword(password);
    std::vector<double> processor;
    std::vector<double> wall;
    std::printf("load average before: %s\n", loadAverage().constData());
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double start = processorSeconds();
        if (checkPassword(password, stored) != PasswordCheck::Right) {
            std::fprintf(stderr, "the password did not verify\n");
            return 1;
        }
        processor.push_back(processorSeconds() - start);
        wall.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    const Figures cpu = figuresOf(processor);
    const Figures clock = figuresOf(wall);
    std::printf("load average after:  %s\n", loadAverage().constData());
    std::printf("iterations: %d, %d checks\n", kPasswordIterations, kRuns);
    std::printf("processor time of one check: least %.3f s, median %.3f s\n", cpu.least,
                cpu.median);
    std::printf("wall time of one check:      least %.3f s, median %.3f s\n", clock.least,
                clock.median);
    const bool met = kPasswordIterations >= kLeastIterations && cpu.median < kMostProcessorSeconds;
    std::printf("target: at least %d iterations, a check under %.1f s of processor time: %s\n",
                kLeastIterations, kMostProcessorSeconds, met ? "met" : "MISSED");
    return 0;
}
