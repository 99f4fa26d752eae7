// Locks and thread starts of the platform layer, side by side with the standard library's.
//
// lock/unlock: VMutex's recursive lock against std::recursive_mutex, its simple lock against std::mutex,
// uncontended (one thread takes and releases the lock).
//
// launch: VThread::launchSimpleThread, which returns once the new thread has taken its routine, against a
// bare std::thread start and detach ("std_threadDetach", which returns at once) and against a std::thread
// start and detach that also waits until the new thread runs ("std_threadDetachWaitStarted", the same
// guarantee as ours). Each iteration starts one thread whose routine only counts itself; the Thread objects
// are deleted through this thread's event loop as the launcher's owner would. Times are wall-clock times.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

#include "orlit/platform/vThread.h"

namespace {

void BM_lock_orlit(benchmark::State& state) {
    VMutex mutex;
    for (auto _ : state) {
        mutex.lock("bench");
        mutex.unlock();
    }
}

void BM_lock_stdRecursiveMutex(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}

void BM_lockSimple_orlit(benchmark::State& state) {
    VMutex mutex;
    for (auto _ : state) {
        mutex.lock_simple("bench");
        mutex.unlock_simple();
    }
}

void BM_lockSimple_stdMutex(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}

std::atomic<long long> g_routinesRun{0};

uint32_t countingRoutine(void*) {
    g_routinesRun.fetch_add(1);
    return 0;
}

// Waits until every started routine has run, so that one benchmark's threads do not burden the next.
void awaitRoutines(long long started) {
    while (g_routinesRun.load() < started)
        std::this_thread::yield();
}

void BM_launch_orlit(benchmark::State& state) {
    const long long start = g_routinesRun.load();
    long long launched = 0;
    for (auto _ : state) {
        VThread::launchSimpleThread(countingRoutine);
        if (++launched % 64 == 0)
            QCoreApplication::sendPostedEvents();  // the ended threads' Thread objects delete themselves
    }
    // After the timed loop: wait for the started threads.
    awaitRoutines(start + launched);
    QThread::msleep(20);
    QCoreApplication::sendPostedEvents();
}

void BM_launch_stdThreadDetach(benchmark::State& state) {
    const long long start = g_routinesRun.load();
    long long launched = 0;
    for (auto _ : state) {
        std::thread([] { countingRoutine(nullptr); }).detach();
        ++launched;
    }
    // After the timed loop: wait for the started threads.
    awaitRoutines(start + launched);
}

void BM_launch_stdThreadDetachWaitStarted(benchmark::State& state) {
    const long long start = g_routinesRun.load();
    long long launched = 0;
    for (auto _ : state) {
        std::atomic<bool> started{false};
        std::thread([&started] {
            started.store(true);
            countingRoutine(nullptr);
        }).detach();
        while (!started.load())
            std::this_thread::yield();
        ++launched;
    }
    // After the timed loop: wait for the started threads.
    awaitRoutines(start + launched);
}

}  // namespace

BENCHMARK(BM_lock_orlit)->Name("lock/orlit");
BENCHMARK(BM_lock_stdRecursiveMutex)->Name("lock/stdRecursiveMutex");
BENCHMARK(BM_lockSimple_orlit)->Name("lockSimple/orlit");
BENCHMARK(BM_lockSimple_stdMutex)->Name("lockSimple/stdMutex");
BENCHMARK(BM_launch_orlit)->Name("launch/orlit")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_launch_stdThreadDetach)
    ->Name("launch/stdThreadDetach")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_launch_stdThreadDetachWaitStarted)
    ->Name("launch/stdThreadDetachWaitStarted")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The event loop of this thread delivers the end of each simple thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
