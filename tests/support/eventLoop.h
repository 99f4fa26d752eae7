// Runs the calling thread's Qt event loop until a condition holds or a time limit has passed, looking at
// the condition every 2 ms. Answers the milliseconds spent.
//
//   runEventLoopUntil([&] { return !checker.isRequestPending(); }, kWaitMs);
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

// How long a test waits for what comes within moments (a check ends by its 2 s time-out at the latest, a
// thread or a program ends, a server writes its log line): ten times what a loaded machine may need. A
// wait ends as soon as its condition holds, so only a fault waits this long.
constexpr int kWaitMs = 30000;

inline qint64 runEventLoopUntil(const std::function<bool()>& done, int maxMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || elapsed.elapsed() >= maxMs)
            loop.quit();
    });
    poll.start(2);
    if (!done())
        loop.exec();
    return elapsed.elapsed();
}
