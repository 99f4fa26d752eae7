#include "orlit/platform/vThread.h"

#include <QElapsedTimer>
#include <QRecursiveMutex>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "orlit/platform/vCoreCount.h"
#include "orlit/platform/vPlatform.h"
#include "orlit/platform/vQtCompat.h"

static_assert(std::is_same<VThreadId, VPlatform::ThreadId>::value,
              "VThreadId carries the platform's thread id");

// ---- VMutex ---------------------------------------------------------------------------------------------

struct VMutex::RecursiveLock {
    QRecursiveMutex mutex;
};

VMutex::VMutex() : _recursiveMutex(new RecursiveLock) {}

VMutex::~VMutex() = default;

void VMutex::lock(const char* /*location*/) {
    _recursiveMutex->mutex.lock();
}

bool VMutex::tryLock() {
    return _recursiveMutex->mutex.tryLock();
}

void VMutex::unlock() {
    _recursiveMutex->mutex.unlock();
}

void VMutex::lock_simple(const char* /*location*/) {
    _simpleMutex.lock();
}

bool VMutex::tryLock_simple() {
    return _simpleMutex.tryLock();
}

void VMutex::unlock_simple() {
    _simpleMutex.unlock();
}

void VMutex::wait_simple() {
    VQtCompat::waitOn(_simpleWaitCondition, _simpleMutex);
}

void VMutex::wakeAll_simple() {
    _simpleWaitCondition.wakeAll();
}

// ---- Thread ---------------------------------------------------------------------------------------------

std::atomic<VSimpleThreadRoutine> Thread::startAddress{nullptr};
std::atomic<bool> Thread::startAddressIsFree{true};

Thread::Thread() : QThread(nullptr) {}

Thread::~Thread() = default;

namespace {

// Deletes the objects of ended simple threads, on a thread of its own. A thread cannot release its own
// QThread object at its end: Qt goes on with the object after run() has returned, partly after the
// thread's thread-local objects are gone, and how far it goes differs between Qt versions (one waits in the
// object's destructor for the very end of the thread, so a thread that deletes its own object waits for
// itself for ever; another still uses the object after that destructor returned). From another thread,
// QThread::wait() returns once Qt is done with the thread, whatever that order, and the object may then be
// deleted on every Qt.
//
// Its thread starts with the first ended simple thread. When the library is unloaded (or the process
// exits), the threads still known are waited for, at most kUnloadWaitMs in all, so that none still runs the
// library's code, and deleted; a routine that runs on past that wait is left alone.
class EndedThreads {
public:
    static EndedThreads& instance() {
        static EndedThreads ended;
        return ended;
    }

    // Called by the launcher for a started thread, before the thread may hand itself over.
    void add(Thread* thread) {
        std::lock_guard<std::mutex> guard(_mutex);
        _live.insert(thread);
    }

    // Called by a simple thread whose routine has returned: `thread` is deleted once it has ended.
    void release(Thread* thread) {
        std::lock_guard<std::mutex> guard(_mutex);
        _live.erase(thread);
        _ended.push_back(thread);
        if (_closing)
            return;  // the unloading deletes it
        if (!_deleter.joinable())
            _deleter = std::thread([this] { deleteEnded(); });
        _changed.notify_one();
    }

    EndedThreads(const EndedThreads&) = delete;
    EndedThreads& operator=(const EndedThreads&) = delete;

private:
    static constexpr qint64 kUnloadWaitMs = 5000;

    EndedThreads() = default;
    ~EndedThreads() {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _closing = true;
        }
        _changed.notify_one();
        if (_deleter.joinable())
            _deleter.join();
        waitForTheRest();
    }

    // Deletes each handed-over object once its thread has ended, until the library goes.
    void deleteEnded() {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _closing || !_ended.empty(); });
            if (_closing)
                return;
            Thread* thread = _ended.back();
            _ended.pop_back();
            lock.unlock();
            thread->wait();
            delete thread;
            lock.lock();
        }
    }

    // The unloading's end: waits for the threads still handed over or running, and deletes those that ended.
    void waitForTheRest() {
        std::vector<Thread*> rest;
        {
            std::lock_guard<std::mutex> guard(_mutex);
            rest.assign(_ended.begin(), _ended.end());
            rest.insert(rest.end(), _live.begin(), _live.end());
        }
        QElapsedTimer clock;
        clock.start();
        for (Thread* thread : rest) {
            const qint64 left = std::max<qint64>(0, kUnloadWaitMs - clock.elapsed());
            // Once wait() says so, the thread has handed itself over and touches nothing any more.
            if (thread->wait(static_cast<unsigned long>(left)))
                delete thread;
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::set<Thread*> _live;      // started, routine not yet returned
    std::vector<Thread*> _ended;  // routine returned, object not yet deleted
    bool _closing = false;
    std::thread _deleter;
};

}  // namespace

void Thread::run() {
    // Copy first: once the flag is set, the next launch may store its own routine.
    const VSimpleThreadRoutine routine = startAddress.load();
    startAddressIsFree.store(true);
    routine(nullptr);
    // The launcher looks at the object until it lets go of it, a few instructions after start().
    while (!_launcherLetGo.load())
        QThread::yieldCurrentThread();
    EndedThreads::instance().release(this);
}

void Thread::threadFinished() {
    // finished() is emitted shortly before the thread has quite ended; wait for that before deleting.
    wait();
    delete this;
}

// ---- VThread --------------------------------------------------------------------------------------------

VMutex VThread::_lock;
std::atomic<VThreadId> VThread::_uiThreadId{0};
std::atomic<bool> VThread::_uiThreadIdSet{false};
std::atomic<VThreadId> VThread::_simulationMainThreadId{0};
std::atomic<bool> VThread::_simulationMainThreadIdSet{false};
std::mutex VThread::_apiQueriedThreadIdsLock;
std::vector<VThreadId> VThread::_apiQueriedThreadIds;

bool VThread::launchThread(VThreadRoutine startRoutine, bool /*flag*/) {
    return VPlatform::startThread(startRoutine, nullptr);
}

void VThread::endThread() {
    VPlatform::detachCurrentThread();
}

void VThread::launchSimpleThread(VSimpleThreadRoutine startRoutine) {
    if (startRoutine == nullptr)
        return;
    _lock.lock_simple("VThread::launchSimpleThread");
    Thread* thread = new Thread();
    // The object belongs to the thread it runs: it keeps no tie to the launching thread's Qt data, which
    // then goes with the launching thread.
    thread->moveToThread(thread);
    Thread::startAddress.store(startRoutine);
    Thread::startAddressIsFree.store(false);
    thread->start(QThread::NormalPriority);
    // A thread that could not be started never takes its routine: waiting for it would hold the launch lock
    // for ever. start() marks the thread running before it returns, and the thread stops counting as
    // running only after it took its routine, so "not running and the routine not taken" means the start
    // failed.
    if (!thread->isRunning() && !Thread::startAddressIsFree.load()) {
        delete thread;
        Thread::startAddressIsFree.store(true);
    } else {
        // From here on the thread may end and release its object at any time.
        EndedThreads::instance().add(thread);
        thread->_launcherLetGo.store(true);
    }
    while (!Thread::startAddressIsFree.load())
        QThread::yieldCurrentThread();
    _lock.unlock_simple();
}

void VThread::endSimpleThread() {}

VThreadId VThread::getCurrentThreadId() {
    return VPlatform::currentThreadId();
}

bool VThread::areThreadIDsSame(VThreadId threadA, VThreadId threadB) {
    return VPlatform::areThreadIdsSame(threadA, threadB);
}

void VThread::setUiThreadId() {
    _uiThreadId.store(getCurrentThreadId());
    _uiThreadIdSet.store(true);
}

void VThread::setSimulationMainThreadId() {
    _simulationMainThreadId.store(getCurrentThreadId());
    _simulationMainThreadIdSet.store(true);
}

void VThread::unsetUiThreadId() {
    _uiThreadIdSet.store(false);
}

void VThread::unsetSimulationMainThreadId() {
    _simulationMainThreadIdSet.store(false);
}

bool VThread::isUiThreadIdSet() {
    return _uiThreadIdSet.load();
}

bool VThread::isSimulationMainThreadIdSet() {
    return _simulationMainThreadIdSet.load();
}

bool VThread::isCurrentThreadTheUiThread() {
    if (!_uiThreadIdSet.load())
        return true;
    return areThreadIDsSame(getCurrentThreadId(), _uiThreadId.load());
}

bool VThread::isCurrentThreadTheMainSimulationThread() {
    if (!_simulationMainThreadIdSet.load())
        return false;
    return areThreadIDsSame(getCurrentThreadId(), _simulationMainThreadId.load());
}

int VThread::getThreadId_apiQueried() {
    std::lock_guard<std::mutex> guard(_apiQueriedThreadIdsLock);
    if (_apiQueriedThreadIds.empty() && _uiThreadIdSet.load() && _simulationMainThreadIdSet.load()) {
        _apiQueriedThreadIds.push_back(_uiThreadId.load());
        _apiQueriedThreadIds.push_back(_simulationMainThreadId.load());
    }
    if (_apiQueriedThreadIds.empty())
        return -1;
    const VThreadId current = getCurrentThreadId();
    for (size_t i = 0; i < _apiQueriedThreadIds.size(); ++i) {
        if (areThreadIDsSame(_apiQueriedThreadIds[i], current))
            return static_cast<int>(i);
    }
    _apiQueriedThreadIds.push_back(current);
    return static_cast<int>(_apiQueriedThreadIds.size() - 1);
}

void VThread::switchThread() {
    VPlatform::yieldThread();
}

void VThread::sleep(int ms) {
    VPlatform::sleepMicroseconds(static_cast<uint32_t>(ms) * 1000u);
}

int VThread::getCoreCount() {
    return coreCountOf(QThread::idealThreadCount());
}

void VThread::setProcessorCoreAffinity(int /*core*/) {}
