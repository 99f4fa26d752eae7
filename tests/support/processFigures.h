// Figures of the test's own process, read from /proc on Linux: its memory (resident size and peak) and the
// threads that the update check leaves behind. Every reading answers -1 (or false) where /proc is missing,
// as on macOS, and the caller then skips what it would have checked.
//
//   resetPeakMemory();
//   const long before = readStatusNumber("VmRSS");
//   ... run a check ...
//   const long growthKiB = readStatusNumber("VmHWM") - before;
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <system_error>
#include <thread>

#include "support/eventLoop.h"

// Under AddressSanitizer freed memory is held back in quarantine, so the peak memory tells nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// The number of a field of /proc/self/status (memory in KiB), or -1 where there is none.
//   readStatusNumber("VmRSS") == 10240   // for a process of 10 MiB
inline long readStatusNumber(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ":";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Sets the process's peak memory (VmHWM) back to its current size; false where that is not possible.
inline bool resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// True where this process's threads can be listed (Linux).
inline bool canListThreads() {
    return QDir(QStringLiteral("/proc/self/task")).exists();
}

// The tasks of this process as /proc/self/task lists them. The kernel stops such a listing early when the
// thread it has just listed is ending, so a listing counts only when it holds as many threads as the
// process had before and after it (its "Threads:" in /proc/self/status); up to 1000 tries. False where the
// threads cannot be listed, or no listing held.
inline bool listTasks(QStringList& tasks) {
    const QDir folder(QStringLiteral("/proc/self/task"));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const long before = readStatusNumber("Threads");
        tasks = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        const long after = readStatusNumber("Threads");
        if (before > 0 && before == after && tasks.size() == before)
            return true;
    }
    return false;
}

// The tasks that ran before main(), listed once as the program starts: the sanitizers' own, never a thread
// of a check. ThreadSanitizer starts its background thread, which bears the main thread's name, with the
// program's first thread: under it, one is started and joined first (where threads can start: a test may
// run the program with a stack limit that leaves no room for one).
inline const QStringList& tasksBeforeMain() {
    static const QStringList tasks = [] {
        if (kThreadSanitizer) {
            try {
                std::thread([] {}).join();
            } catch (const std::system_error&) {
            }
        }
        QStringList listed;
        return listTasks(listed) ? listed : QStringList();
    }();
    return tasks;
}
inline const bool kTasksBeforeMainListed = !tasksBeforeMain().isEmpty();

// The threads of Qt's network access and the threads that end an update checker, counted by their names
// (the kernel keeps 15 bytes of a name): Qt 5.15 and Qt 6 name their network thread "QNetworkAccessManager
// thread" ("Qt HTTP thread" is counted too), the checker's ending thread is "update check end". A thread
// names itself when it first runs; until then it carries the name of the thread that started it, and on a
// loaded machine that may last a while. With `unnamedToo`, such threads count as well: every thread that
// still bears the main thread's name, but the main thread and those that ran before main() (so stop the
// test's own threads first). -1 where the threads cannot be listed, and where no complete listing could be
// had.
//   countNetworkThreads(true) == 0   // nothing of a check runs any more, nor is about to
inline int countNetworkThreads(bool unnamedToo) {
    QStringList tasks;
    QFile mainComm(QStringLiteral("/proc/self/comm"));
    if (!listTasks(tasks) || !mainComm.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray mainName = mainComm.readAll().trimmed();
    const QString mainTask = QString::number(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;  // it has ended since
        const QByteArray name = comm.readAll().trimmed();
        if (name.startsWith("Qt HTTP") || name.startsWith("QNetworkAccess") ||
            name.startsWith("update check") ||
            (unnamedToo && task != mainTask && name == mainName && !tasksBeforeMain().contains(task)))
            ++count;
    }
    return count;
}

// Runs the calling thread's event loop until no thread of an update check runs any more, or `maxMs` have
// passed. A checker hands its network objects to a thread of its own that outlives it; a test program that
// returned from main while that thread still ran would tear down what the thread is using (a loaded run
// saw "update check end" die of a segfault in the exit of a test that had passed). Call it before main
// returns; the program's own threads must have stopped (see countNetworkThreads).
inline void waitForCheckThreadsToEnd(int maxMs = kWaitMs) {
    if (canListThreads())
        runEventLoopUntil([] { return countNetworkThreads(true) == 0; }, maxMs);
}
