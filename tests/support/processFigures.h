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
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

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

// The threads of Qt's network access and the threads that end an update checker, counted by their names
// (the kernel keeps 15 bytes of a name): Qt 5.15 and Qt 6 name their network thread "QNetworkAccessManager
// thread" ("Qt HTTP thread" is counted too), the checker's ending thread is "update check end". -1 where
// the threads cannot be listed.
inline int countNetworkThreads() {
    QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return -1;
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name.startsWith("Qt HTTP") || name.startsWith("QNetworkAccess") ||
            name.startsWith("update check"))
            ++count;
    }
    return count;
}
