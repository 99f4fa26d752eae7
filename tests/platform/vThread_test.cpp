#include "orlit/platform/vThread.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orlit/platform/vCoreCount.h"
#include "simpleThreadsProbe.h"
#include "support/eventLoop.h"

namespace {

// Waits, looking every millisecond, until `done` holds or `maxMs` have passed; answers `done()`.
bool waitFor(const std::function<bool()>& done, int maxMs = 10000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < maxMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// A thread that stays alive and runs the tasks it is given, one at a time, until it is destroyed. The system
// may hand the id of an ended thread to a new one, so threads that are compared by id must stay alive.
class Worker {
public:
    Worker() : _thread([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _stop = true;
        }
        _changed.notify_all();
        _thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs `task` on this worker and answers its result.
    int ask(std::function<int()> task) {
        std::unique_lock<std::mutex> lock(_mutex);
        _task = std::move(task);
        _hasResult = false;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _hasResult; });
        return _result;
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _stop || _task; });
            if (_stop)
                return;
            std::function<int()> task = std::move(_task);
            _task = nullptr;
            lock.unlock();
            const int result = task();
            lock.lock();
            _result = result;
            _hasResult = true;
            _changed.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::function<int()> _task;
    bool _hasResult = false;
    bool _stop = false;
    int _result = 0;
    std::thread _thread;
};

int threadNumber() {
    return VThread::getThreadId_apiQueried();
}
int recordUi() {
    VThread::setUiThreadId();
    return 0;
}
int recordSimulation() {
    VThread::setSimulationMainThreadId();
    return 0;
}

// Collects the failures of a check that runs in a child process, where gtest's assertions do not reach the
// parent; the child prints them and exits with 1.
class ChildChecks {
public:
    void expectNumber(int actual, int expected, const char* what) {
        if (actual != expected)
            _failures += std::string(what) + ": " + std::to_string(actual) + ", expected " +
                         std::to_string(expected) + "\n";
    }
    void expect(bool ok, const char* what) {
        if (!ok)
            _failures += std::string(what) + "\n";
    }
    [[noreturn]] void exit() {
        std::fputs(_failures.c_str(), stderr);
        std::fflush(stderr);
        std::exit(_failures.empty() ? 0 : 1);
    }

private:
    std::string _failures;
};

// ---- The thread-number registry ---------------------------------------------------------------------------
//
// The registry lives as long as the process, so each case runs in a fresh copy of the test program.

class VThreadRegistry : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void numberingInOrder() {
    ChildChecks c;
    {
        Worker x, y, z, w;
        // Nothing recorded, then only the user-interface thread: nobody gets a number.
        c.expectNumber(threadNumber(), -1, "main, nothing recorded");
        c.expectNumber(x.ask(threadNumber), -1, "x, nothing recorded");
        x.ask(recordUi);
        c.expectNumber(x.ask(threadNumber), -1, "x, only the ui thread recorded");
        c.expectNumber(z.ask(threadNumber), -1, "z, only the ui thread recorded");
        // Both recorded: ui 0, simulation 1, then others in the order of their first call.
        y.ask(recordSimulation);
        c.expectNumber(z.ask(threadNumber), 2, "z, first numbered call");
        c.expectNumber(y.ask(threadNumber), 1, "y, the simulation main thread");
        c.expectNumber(x.ask(threadNumber), 0, "x, the ui thread");
        c.expectNumber(z.ask(threadNumber), 2, "z, again");
        c.expectNumber(threadNumber(), 3, "main");
        // Clearing and re-recording the special threads changes no number.
        x.ask([] {
            VThread::unsetUiThreadId();
            return 0;
        });
        y.ask([] {
            VThread::unsetSimulationMainThreadId();
            return 0;
        });
        c.expectNumber(x.ask(threadNumber), 0, "x after clearing");
        c.expectNumber(y.ask(threadNumber), 1, "y after clearing");
        w.ask(recordUi);
        w.ask(recordSimulation);
        c.expectNumber(w.ask(threadNumber), 4, "w, re-recorded as both special threads");
        c.expectNumber(x.ask(threadNumber), 0, "x after re-recording");
        c.expectNumber(threadNumber(), 3, "main after re-recording");
    }
    c.exit();
}

TEST_F(VThreadRegistry, NumbersSpecialThreadsFirstThenInOrderOfFirstCall) {
    EXPECT_EXIT(numberingInOrder(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void oneThreadAsBoth() {
    ChildChecks c;
    {
        Worker x, y;
        x.ask(recordUi);
        x.ask(recordSimulation);
        // Number 1 goes to the same thread as 0, so the next thread gets 2.
        c.expectNumber(y.ask(threadNumber), 2, "y, first call");
        c.expectNumber(x.ask(threadNumber), 0, "x, recorded as both");
        c.expectNumber(y.ask(threadNumber), 2, "y, again");
    }
    c.exit();
}

TEST_F(VThreadRegistry, OneThreadRecordedAsBothGetsZero) {
    EXPECT_EXIT(oneThreadAsBoth(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void concurrentFirstCalls() {
    ChildChecks c;
    {
        Worker ui, simulation;
        ui.ask(recordUi);
        simulation.ask(recordSimulation);
        constexpr int kThreads = 8;
        constexpr int kCalls = 200;
        std::atomic<bool> go{false};
        std::atomic<bool> release{false};
        std::atomic<int> done{0};
        std::array<std::atomic<int>, kThreads> numbers{};
        std::array<std::atomic<bool>, kThreads> stable{};
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                const int first = VThread::getThreadId_apiQueried();
                bool same = true;
                for (int k = 1; k < kCalls; ++k)
                    same = VThread::getThreadId_apiQueried() == first && same;
                numbers[i].store(first);
                stable[i].store(same);
                done.fetch_add(1);
                // Stay alive until every number has been compared.
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        }
        go.store(true);
        c.expect(waitFor([&] { return done.load() == kThreads; }), "all threads asked");
        std::set<int> seen;
        for (int i = 0; i < kThreads; ++i) {
            c.expect(stable[i].load(), "a thread's number changed between its calls");
            seen.insert(numbers[i].load());
        }
        c.expect(seen.size() == static_cast<size_t>(kThreads), "numbers are distinct");
        c.expect(!seen.empty() && *seen.begin() == 2 && *seen.rbegin() == kThreads + 1, "numbers are 2 to 9");
        c.expectNumber(ui.ask(threadNumber), 0, "ui");
        c.expectNumber(simulation.ask(threadNumber), 1, "simulation");
        release.store(true);
        for (std::thread& t : threads)
            t.join();
    }
    c.exit();
}

TEST_F(VThreadRegistry, ConcurrentFirstCallsGetDistinctLastingNumbers) {
    EXPECT_EXIT(concurrentFirstCalls(), ::testing::ExitedWithCode(0), "");
}

// ---- Thread identity --------------------------------------------------------------------------------------

TEST(VThreadIdentity, SpecialThreadRules) {
    Worker other;
    auto otherIsUi = [] { return VThread::isCurrentThreadTheUiThread() ? 1 : 0; };
    auto otherIsSimulation = [] { return VThread::isCurrentThreadTheMainSimulationThread() ? 1 : 0; };

    // No user-interface thread recorded: every thread counts as it. No simulation main thread: none does.
    ASSERT_FALSE(VThread::isUiThreadIdSet());
    ASSERT_FALSE(VThread::isSimulationMainThreadIdSet());
    EXPECT_TRUE(VThread::isCurrentThreadTheUiThread());
    EXPECT_EQ(other.ask(otherIsUi), 1);
    EXPECT_FALSE(VThread::isCurrentThreadTheMainSimulationThread());
    EXPECT_EQ(other.ask(otherIsSimulation), 0);

    VThread::setUiThreadId();
    other.ask(recordSimulation);
    EXPECT_TRUE(VThread::isUiThreadIdSet());
    EXPECT_TRUE(VThread::isSimulationMainThreadIdSet());
    EXPECT_TRUE(VThread::isCurrentThreadTheUiThread());
    EXPECT_EQ(other.ask(otherIsUi), 0);
    EXPECT_FALSE(VThread::isCurrentThreadTheMainSimulationThread());
    EXPECT_EQ(other.ask(otherIsSimulation), 1);

    // Clearing the flags brings back the rules for "not recorded".
    VThread::unsetUiThreadId();
    VThread::unsetSimulationMainThreadId();
    EXPECT_FALSE(VThread::isUiThreadIdSet());
    EXPECT_FALSE(VThread::isSimulationMainThreadIdSet());
    EXPECT_EQ(other.ask(otherIsUi), 1);
    EXPECT_EQ(other.ask(otherIsSimulation), 0);

    const VThreadId mine = VThread::getCurrentThreadId();
    EXPECT_TRUE(VThread::areThreadIDsSame(mine, VThread::getCurrentThreadId()));
    std::atomic<VThreadId> theirs{0};
    other.ask([&] {
        theirs.store(VThread::getCurrentThreadId());
        return 0;
    });
    EXPECT_FALSE(VThread::areThreadIDsSame(mine, theirs.load()));
}

TEST(VThreadScheduling, SleepCoreCountAndYield) {
    QElapsedTimer elapsed;
    elapsed.start();
    VThread::sleep(30);
    EXPECT_GE(elapsed.elapsed(), 29);
    EXPECT_EQ(VThread::getCoreCount(), coreCountOf(QThread::idealThreadCount()));
    VThread::switchThread();
    VThread::setProcessorCoreAffinity(0);
}

TEST(VThreadScheduling, CoreCountIsAtLeastOneWhenQtCannotCount) {
    struct Case {
        int qtCount;
        int expected;
    } const cases[] = {
        {-1, 1},  // Qt 5 cannot count
        {0, 1},  {1, 1}, {2, 2}, {512, 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coreCountOf(c.qtCount), c.expected) << "Qt's count " << c.qtCount;
}

// ---- Starting threads -------------------------------------------------------------------------------------

std::atomic<int> g_plainThreadRuns{0};

void* plainRoutine(void*) {
    g_plainThreadRuns.fetch_add(1);
    VThread::endThread();
    return nullptr;
}

TEST(VThreadLaunch, LaunchThreadRunsItsRoutine) {
    g_plainThreadRuns.store(0);
    EXPECT_FALSE(VThread::launchThread(nullptr, false));
    EXPECT_TRUE(VThread::launchThread(plainRoutine, true));
    EXPECT_TRUE(VThread::launchThread(plainRoutine, false));
    EXPECT_TRUE(waitFor([] { return g_plainThreadRuns.load() == 2; }));
}

constexpr int kLaunchers = 8;
constexpr int kLaunchesPerLauncher = 125;
constexpr int kLaunches = kLaunchers * kLaunchesPerLauncher;

std::array<std::atomic<int>, kLaunches> g_runs{};
std::atomic<int> g_threadObjectsDeleted{0};

// Routine N counts its own runs, and the deletion of the Thread object that runs it.
template <int N>
uint32_t countingRoutine(void*) {
    g_runs[N].fetch_add(1);
    QObject::connect(QThread::currentThread(), &QObject::destroyed,
                     [] { g_threadObjectsDeleted.fetch_add(1); });
    VThread::endSimpleThread();
    return N;
}

template <int... N>
std::array<VSimpleThreadRoutine, sizeof...(N)> countingRoutines(std::integer_sequence<int, N...>) {
    return {{&countingRoutine<N>...}};
}

TEST(VThreadLaunch, ManyLaunchersRunEachRoutineOnceAndThreadsDeleteThemselves) {
    // Each launch hands over a routine of its own, so a new thread that took another launch's routine would
    // show as one routine run twice and another not at all.
    const std::array<VSimpleThreadRoutine, kLaunches> routines =
        countingRoutines(std::make_integer_sequence<int, kLaunches>());
    for (std::atomic<int>& runs : g_runs)
        runs.store(0);
    g_threadObjectsDeleted.store(0);
    std::atomic<bool> go{false};
    std::vector<std::thread> launchers;
    launchers.reserve(kLaunchers);
    for (int l = 0; l < kLaunchers; ++l) {
        launchers.emplace_back([&, l] {
            while (!go.load())
                std::this_thread::yield();
            for (int k = 0; k < kLaunchesPerLauncher; ++k)
                VThread::launchSimpleThread(routines[l * kLaunchesPerLauncher + k]);
            // A launcher that runs an event loop meanwhile changes nothing.
            runEventLoopUntil([] { return g_threadObjectsDeleted.load() == kLaunches; }, 30000);
        });
    }
    go.store(true);
    for (std::thread& t : launchers)
        t.join();
    int wrong = 0;
    for (int i = 0; i < kLaunches; ++i) {
        if (g_runs[i].load() != 1 && ++wrong <= 10)
            ADD_FAILURE() << "routine " << i << " ran " << g_runs[i].load() << " times";
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(g_threadObjectsDeleted.load(), kLaunches);
}

std::atomic<bool> g_gateOpen{false};
std::atomic<int> g_gatedRuns{0};
std::atomic<int> g_gatedDeleted{0};

uint32_t gatedRoutine(void*) {
    g_gatedRuns.fetch_add(1);
    QObject::connect(QThread::currentThread(), &QObject::destroyed, [] { g_gatedDeleted.fetch_add(1); });
    while (!g_gateOpen.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

TEST(VThreadLaunch, ReturnsOnceTheNewThreadTookItsRoutine) {
    g_gateOpen.store(false);
    g_gatedRuns.store(0);
    g_gatedDeleted.store(0);
    VThread::launchSimpleThread(nullptr);  // starts nothing
    EXPECT_TRUE(Thread::startAddressIsFree.load());
    // The routine blocks, so the thread is still busy with it when the launcher returns; by then the
    // hand-over slot must be free again.
    VThread::launchSimpleThread(gatedRoutine);
    EXPECT_TRUE(Thread::startAddressIsFree.load());
    VThread::launchSimpleThread(gatedRoutine);
    EXPECT_TRUE(Thread::startAddressIsFree.load());
    EXPECT_TRUE(waitFor([] { return g_gatedRuns.load() == 2; }));
    g_gateOpen.store(true);
    // The finished threads release their objects as they end; this thread runs no event loop.
    EXPECT_TRUE(waitFor([] { return g_gatedDeleted.load() == 2; }));
}

constexpr int kUnloopedLaunches = 2000;
std::atomic<int> g_unloopedRuns{0};
std::atomic<int> g_unloopedDeleted{0};

uint32_t unloopedRoutine(void*) {
    g_unloopedRuns.fetch_add(1);
    QObject::connect(QThread::currentThread(), &QObject::destroyed, [] { g_unloopedDeleted.fetch_add(1); });
    return 0;
}

// Launched from a plain std::thread, which runs no Qt event loop and is gone before the threads end: every
// Thread object is released all the same.
TEST(VThreadLaunch, ThreadsOfALauncherWithoutEventLoopAreReleased) {
    g_unloopedRuns.store(0);
    g_unloopedDeleted.store(0);
    std::thread launcher([] {
        for (int i = 0; i < kUnloopedLaunches; ++i)
            VThread::launchSimpleThread(unloopedRoutine);
    });
    launcher.join();
    EXPECT_TRUE(waitFor([] { return g_unloopedDeleted.load() == kUnloopedLaunches; }, 60000))
        << g_unloopedDeleted.load() << " of " << kUnloopedLaunches << " released";
    EXPECT_EQ(g_unloopedRuns.load(), kUnloopedLaunches);
}

// The threads of the process, as the system counts them.
int processThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// A library whose simple threads are still in their routines, its code, when it is unloaded: the unloading
// waits for them, deletes every object, and leaves no thread of the library behind.
TEST(VThreadLaunch, UnloadingALibraryWaitsForItsThreadsAndLeavesNoneBehind) {
    constexpr int kThreads = 20;
    // A thread started and ended first starts the helper threads that a runtime starts with the first
    // thread (ThreadSanitizer has one), so that they are in the count before.
    std::thread([] {}).join();
    int threadsBefore = processThreadCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    threadsBefore = std::max(threadsBefore, processThreadCount());  // a reading may miss a leaving thread
    ASSERT_GT(threadsBefore, 0);
    void* module = dlopen(ORLIT_TEST_SIMPLE_THREADS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto launch = reinterpret_cast<LaunchGatedSimpleThreads>(dlsym(module, "launchGatedSimpleThreads"));
    ASSERT_NE(launch, nullptr);
    SimpleThreadsProbe probe;
    // The first routine ends at once, so that the library's deleting thread is running by the unloading.
    probe.ungated = 1;
    launch(&probe, kThreads);
    ASSERT_TRUE(waitFor([&] { return probe.runs.load() == kThreads && probe.deleted.load() == 1; }));
    probe.gateOpen.store(true);
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(probe.deleted.load(), kThreads) << "objects deleted by the end of the unloading";
    EXPECT_EQ(dlopen(ORLIT_TEST_SIMPLE_THREADS_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    // A thread that ended a moment ago may still be listed while the system takes it down (here, or of an
    // earlier test when the count before was taken), and a thread that leaves while the list is read may
    // make it miss another: the count must stay at most the one before for two readings 20 ms apart. A
    // thread that still runs or waits stays listed.
    EXPECT_TRUE(waitFor([&] {
        if (processThreadCount() > threadsBefore)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return processThreadCount() <= threadsBefore;
    })) << processThreadCount()
        << " threads, " << threadsBefore << " before the library was loaded";
}

// In a process whose threads ask for a stack larger than the memory there is, no thread can start: the
// launcher must give up instead of waiting for ever for a thread that never takes its routine.
constexpr int kThreadStartsNotRefused = 3;

[[noreturn]] void launchWithoutThreads() {
    alarm(20);  // a launcher that hangs ends the child with a signal
    ChildChecks c;
    if (VThread::launchThread(plainRoutine, false)) {
        std::fputs("this system starts threads even so\n", stderr);
        std::exit(kThreadStartsNotRefused);
    }
    VThread::launchSimpleThread(gatedRoutine);
    VThread::launchSimpleThread(gatedRoutine);
    c.expect(Thread::startAddressIsFree.load(), "the hand-over slot is free again");
    c.expectNumber(g_gatedRuns.load(), 0, "routines run");
    c.exit();
}

TEST(VThreadLaunch, AThreadThatCannotStartDoesNotBlockTheLauncher) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
    // The default stack size of new threads follows this limit. 256 GiB is more memory than the test
    // machines have, and small enough to keep the process's memory layout where ThreadSanitizer expects it.
    rlimit huge = saved;
    huge.rlim_cur = rlim_t(1) << 38;
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < huge.rlim_cur)
        GTEST_SKIP() << "the stack limit cannot be raised";
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &huge), 0);
    EXPECT_EXIT(
        launchWithoutThreads(),
        [](int status) {
            return WIFEXITED(status) &&
                   (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kThreadStartsNotRefused);
        },
        "");
    setrlimit(RLIMIT_STACK, &saved);
}

// ---- Locks ------------------------------------------------------------------------------------------------

TEST(VMutexLocks, RecursiveLockNeedsAsManyUnlocks) {
    VMutex mutex;
    Worker other;
    auto otherTries = [&] {
        if (!mutex.tryLock())
            return 0;
        mutex.unlock();
        return 1;
    };
    mutex.lock("first");
    mutex.lock("second");
    EXPECT_TRUE(mutex.tryLock());  // a third level, from the holder, at once
    EXPECT_EQ(other.ask(otherTries), 0);
    mutex.unlock();
    EXPECT_EQ(other.ask(otherTries), 0);
    mutex.unlock();
    EXPECT_EQ(other.ask(otherTries), 0);
    mutex.unlock();
    EXPECT_EQ(other.ask(otherTries), 1);
}

TEST(VMutexLocks, TheTwoLocksAreIndependent) {
    VMutex mutex;
    Worker other;
    auto otherTriesSimple = [&] {
        if (!mutex.tryLock_simple())
            return 0;
        mutex.unlock_simple();
        return 1;
    };
    auto otherTriesRecursive = [&] {
        if (!mutex.tryLock())
            return 0;
        mutex.unlock();
        return 1;
    };
    mutex.lock_simple("holder");
    EXPECT_EQ(other.ask(otherTriesSimple), 0);
    EXPECT_EQ(other.ask(otherTriesRecursive), 1);
    mutex.unlock_simple();
    EXPECT_EQ(other.ask(otherTriesSimple), 1);

    mutex.lock("holder");
    EXPECT_EQ(other.ask(otherTriesSimple), 1);
    EXPECT_EQ(other.ask(otherTriesRecursive), 0);
    EXPECT_TRUE(mutex.tryLock_simple());
    mutex.unlock_simple();
    mutex.unlock();
    EXPECT_EQ(other.ask(otherTriesRecursive), 1);
}

TEST(VMutexLocks, WaitReturnsOnlyAfterWakeAllAndHoldsTheSimpleLock) {
    VMutex mutex;
    constexpr int kWaiters = 3;
    std::atomic<int> waiting{0};
    std::atomic<int> returned{0};
    std::atomic<int> holders{0};
    std::atomic<int> mostHolders{0};
    std::vector<std::thread> waiters;
    waiters.reserve(kWaiters);
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            mutex.lock_simple("waiter");
            waiting.fetch_add(1);
            mutex.wait_simple();
            // Back with the lock: no other waiter may be here at the same time.
            const int now = holders.fetch_add(1) + 1;
            int most = mostHolders.load();
            while (now > most && !mostHolders.compare_exchange_weak(most, now)) {
            }
            returned.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            holders.fetch_sub(1);
            mutex.unlock_simple();
        });
    }
    ASSERT_TRUE(waitFor([&] { return waiting.load() == kWaiters; }));
    // A waiter gives the lock up only inside wait_simple: once we hold it, every waiter sleeps there.
    mutex.lock_simple("waker");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(returned.load(), 0);
    mutex.wakeAll_simple();
    // Woken waiters still need the lock, which we hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(returned.load(), 0);
    mutex.unlock_simple();
    EXPECT_TRUE(waitFor([&] { return returned.load() == kWaiters; }));
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(mostHolders.load(), 1);
    EXPECT_TRUE(mutex.tryLock_simple());
    mutex.unlock_simple();
}

}  // namespace
