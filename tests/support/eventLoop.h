// Runs the calling thread's Qt event loop until a condition holds or a time limit has passed, looking at
// the condition every 2 ms. Answers the milliseconds spent.
//
//   runEventLoopUntil([&] { return !checker.isRequestPending(); }, 5000);
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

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
