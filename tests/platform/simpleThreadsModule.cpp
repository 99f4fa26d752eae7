// A library of its own that launches simple threads, for the test of its unloading: no thread that it
// started, nor the one that deletes their objects, may outlive its code.
#include <QObject>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "orlit/platform/vThread.h"
#include "simpleThreadsProbe.h"

namespace {

std::atomic<SimpleThreadsProbe*> g_probe{nullptr};

uint32_t gatedRoutine(void*) {
    SimpleThreadsProbe* probe = g_probe.load();
    const bool gated = probe->runs.fetch_add(1) >= probe->ungated;
    QObject::connect(QThread::currentThread(), &QObject::destroyed, [probe] { probe->deleted.fetch_add(1); });
    while (gated && !probe->gateOpen.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Still this library's code for a while after the gate opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}

}  // namespace

extern "C" Q_DECL_EXPORT void launchGatedSimpleThreads(SimpleThreadsProbe* probe, int count) {
    g_probe.store(probe);
    for (int i = 0; i < count; ++i)
        VThread::launchSimpleThread(gatedRoutine);
}
