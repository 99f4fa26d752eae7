/// @file
/// Threads and locks of the platform layer: VThread starts threads and knows the host's special threads,
/// Thread runs the routine of a simple thread, and VMutex bundles a recursive lock, a simple lock and a wait
/// condition.
///
/// VThread is made of static operations only. It starts threads one after another (launchSimpleThread hands
/// each new thread its routine before the next launch may begin), records the host's user-interface thread
/// and simulation main thread, and numbers the threads that call the host's programming interface. The
/// recorded ids and flags are set by the host's threads and may be read from any thread; the numbering
/// registry is guarded by a lock of its own, so any thread may ask for its number at any time.
///
/// Error convention: nothing throws. launchThread answers false when no thread could be started;
/// getThreadId_apiQueried answers -1 while the registry cannot number threads yet.
///
/// Threads: any thread, at any time (launches take turns under a lock; the recorded ids are atomic).
///
///   VThread::launchSimpleThread(routine);      // routine(nullptr) runs on a new thread
///   VMutex m;  m.lock("caller");  m.lock("caller");  m.unlock();  m.unlock();
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "orlit/orlitCoreExport.h"

/// The thread id that VThread hands out and compares (the platform's pthread_t, carried in an integer).
/// Compare ids with VThread::areThreadIDsSame, never with ==.
typedef uintptr_t VThreadId;
/// The routine of a thread started by launchThread.
typedef void* (*VThreadRoutine)(void*);
/// The routine of a simple thread, started by launchSimpleThread; its result is ignored.
typedef uint32_t (*VSimpleThreadRoutine)(void*);

/// A recursive lock, a simple (non-recursive) lock and a wait condition tied to the simple lock. The two
/// locks are independent: holding one says nothing about the other. Qt's rules for its locks apply: a lock is
/// released by the thread that holds it, and the simple lock must not be taken twice by one thread.
class ORLIT_CORE_EXPORT VMutex {
public:
    VMutex();
    virtual ~VMutex();
    /// Not copied: a lock is one object that threads share.
    VMutex(const VMutex&) = delete;
    /// Not assigned: a lock is one object that threads share.
    VMutex& operator=(const VMutex&) = delete;

    /// Takes the recursive lock, waiting as long as needed. A thread that holds it may take it again and
    /// must then release it as often. `location` names the caller; it is accepted and not stored.
    void lock(const char* location = nullptr);

    /// Takes the recursive lock if that is possible at once (true), or answers false without waiting.
    bool tryLock();

    /// Releases one level of the recursive lock.
    void unlock();

    /// Takes the simple lock, waiting as long as needed; a thread must not take it twice. `location` names
    /// the caller; it is accepted and not stored.
    void lock_simple(const char* location = nullptr);
    /// Takes the simple lock if that is possible at once (true), or answers false without waiting.
    bool tryLock_simple();
    /// Releases the simple lock.
    void unlock_simple();

    /// The caller holds the simple lock. Releases it, sleeps until wakeAll_simple (no time limit), takes the
    /// lock again and returns.
    void wait_simple();

    /// Wakes every thread that sleeps in wait_simple on this object. May be called from any thread, with or
    /// without the simple lock.
    void wakeAll_simple();

private:
    /// Qt's recursive lock, whose type differs between Qt 5 and Qt 6.
    struct RecursiveLock;
    std::unique_ptr<RecursiveLock> _recursiveMutex;
    /// A plain QMutex, because the wait condition works on one.
    QMutex _simpleMutex;
    QWaitCondition _simpleWaitCondition;
};

class VThread;

namespace orlit {

/// The Qt thread of a simple thread: it runs the routine that launchSimpleThread hands over, and once the
/// routine has returned its object is deleted on a thread of the library's own, after QThread::wait() says
/// that the thread has ended, whatever thread launched it (the launcher needs no event loop). So the
/// object's destroyed() signal comes on that thread. Nobody else may keep a pointer to it past the routine's
/// end, nor delete it. Every simple thread's routine returns before the library is unloaded.
class ORLIT_CORE_EXPORT Thread : public QThread {
    Q_OBJECT

public:
    Thread();
    virtual ~Thread();

    /// The routine handed over from the launcher to the new thread: the launcher stores it and clears
    /// startAddressIsFree; the new thread copies it and then sets the flag.
    static std::atomic<VSimpleThreadRoutine> startAddress;
    /// Set when startAddress may take the next launch's routine: the thread launched last has copied its own.
    static std::atomic<bool> startAddressIsFree;

public slots:
    /// Waits for this object's thread to end and deletes the object. A simple thread is released without
    /// it (connecting it to one would delete that object twice); it stays for code that ends a Thread of
    /// its own by a signal.
    void threadFinished();

protected:
    /// Takes the routine from startAddress, frees the hand-over for the next launch, runs the routine and
    /// hands the object over for deletion.
    void run() override;

private:
    friend class ::VThread;
    /// Set by the launcher once it no longer looks at this object; the object is released only after.
    std::atomic<bool> _launcherLetGo{false};
};

}  // namespace orlit

using orlit::Thread;

/// Starting threads, the host's special threads and the numbering of the threads that call the host's
/// programming interface, as static operations.
class ORLIT_CORE_EXPORT VThread {
public:
    VThread() = delete;

    // ---- Starting and ending threads ----

    /// Starts a new thread with default attributes that runs `startRoutine(nullptr)`. The new thread's id is
    /// not kept and `flag` plays no part. The routine calls endThread() before it returns. Answers whether
    /// the thread was started (false for a null routine).
    static bool launchThread(VThreadRoutine startRoutine, bool flag);

    /// Detaches the calling thread, so that its resources are freed when it ends.
    static void endThread();

    /// Runs `startRoutine(nullptr)` on a new Thread at normal priority and returns once the new thread has
    /// taken the routine; only one launch runs at a time. The routine's result is ignored. A null routine
    /// starts nothing; when the system cannot start a thread, the routine does not run and the launch
    /// returns all the same (Qt prints its thread-creation warning). The Thread object is released once the
    /// routine has returned and the thread has ended (see Thread).
    static void launchSimpleThread(VSimpleThreadRoutine startRoutine);

    /// Has no effect; a simple thread's routine calls it as its last step.
    static void endSimpleThread();

    // ---- Thread identity ----

    /// The calling thread's id.
    static VThreadId getCurrentThreadId();

    /// True when the two ids name the same thread.
    static bool areThreadIDsSame(VThreadId threadA, VThreadId threadB);

    /// Records the calling thread as the user-interface thread.
    static void setUiThreadId();
    /// Records the calling thread as the simulation main thread.
    static void setSimulationMainThreadId();

    /// Clears the user-interface thread's flag only: the recorded id stays but no longer counts.
    static void unsetUiThreadId();
    /// Clears the simulation main thread's flag only: the recorded id stays but no longer counts.
    static void unsetSimulationMainThreadId();

    /// Whether a user-interface thread is recorded and its flag not cleared.
    static bool isUiThreadIdSet();
    /// Whether a simulation main thread is recorded and its flag not cleared.
    static bool isSimulationMainThreadIdSet();

    /// True when no user-interface thread is recorded; otherwise whether the calling thread is that thread.
    static bool isCurrentThreadTheUiThread();

    /// False when no simulation main thread is recorded; otherwise whether the calling thread is that thread.
    static bool isCurrentThreadTheMainSimulationThread();

    /// The calling thread's number among the threads that call the host's programming interface, or -1.
    /// Once both special threads are recorded, the first call numbers the user-interface thread 0 and the
    /// simulation main thread 1 (one thread recorded as both gets 0); each further thread gets the next
    /// number at its first call and keeps it. Before that first numbering every thread gets -1. Numbers are
    /// never withdrawn: clearing or re-recording a special thread later changes nothing. Safe to call from
    /// several threads at once.
    static int getThreadId_apiQueried();

    // ---- Scheduling ----

    /// Gives up the rest of the calling thread's time slice.
    static void switchThread();

    /// Suspends the calling thread for `ms` milliseconds (0 to 4,294,967; the microsecond count is an
    /// unsigned 32-bit value, so a larger or negative value wraps to some other length).
    static void sleep(int ms);

    /// The number of logical processors, at least 1.
    static int getCoreCount();

    /// Accepted; has no effect.
    static void setProcessorCoreAffinity(int core);

private:
    static VMutex _lock;

    static std::atomic<VThreadId> _uiThreadId;
    static std::atomic<bool> _uiThreadIdSet;
    static std::atomic<VThreadId> _simulationMainThreadId;
    static std::atomic<bool> _simulationMainThreadIdSet;

    static std::mutex _apiQueriedThreadIdsLock;
    static std::vector<VThreadId> _apiQueriedThreadIds;
};
