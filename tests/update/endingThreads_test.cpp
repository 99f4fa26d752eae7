// The threads that destroy network managers away from the caller's thread: each is deleted once it has
// finished, and neither the end of the program (its QCoreApplication) nor the unloading of a library that
// ended managers leaves one running.
#include "orlit/update/endingThreads.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/eventLoop.h"
#include "support/qtTestMain.h"

namespace {

const char* const kChildOption = "--end-slowly-and-return";

// Where each manager was destroyed: the thread that ran its destructor, watched until it is deleted.
struct Endings {
    std::mutex lock;
    std::vector<QPointer<QThread>> threads;
    // the same threads' addresses: they all exist until the caller's event loop deletes them
    std::vector<const QThread*> addresses;
    int onTheCallersThread = 0;

    int count() {
        std::lock_guard<std::mutex> hold(lock);
        return static_cast<int>(threads.size());
    }
    // The threads that have not been deleted yet.
    int live() {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const QPointer<QThread>& t : threads)
            n += t.isNull() ? 0 : 1;
        return n;
    }
};

// A manager that records where it is destroyed, after `ms` in its destructor.
class ObservedManager : public QNetworkAccessManager {
public:
    ObservedManager(Endings& endings, QThread* callers, unsigned long ms)
        : _endings(endings), _callers(callers), _ms(ms) {}
    ~ObservedManager() override {
        QThread::msleep(_ms);
        std::lock_guard<std::mutex> hold(_endings.lock);
        _endings.threads.emplace_back(QThread::currentThread());
        _endings.addresses.push_back(QThread::currentThread());
        if (QThread::currentThread() == _callers)
            ++_endings.onTheCallersThread;
    }

private:
    Endings& _endings;
    QThread* const _callers;
    const unsigned long _ms;
};

// Each manager is destroyed on a thread of its own, not the caller's, which never waits for it; each of
// those threads is deleted once it has finished, not kept until the program ends.
TEST(EndingThreadsTest, EachManagerEndsOnAThreadThatIsDeletedWhenItFinishes) {
    const int kManagers = 8;
    const unsigned long kDestructorMs = 200;
    Endings endings;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kManagers; ++i)
        destroyOnAThreadOfItsOwn(new ObservedManager(endings, QThread::currentThread(), kDestructorMs));
    EXPECT_LT(clock.elapsed(), static_cast<qint64>(kDestructorMs));  // the caller waited for none
    runEventLoopUntil([&] { return endings.count() == kManagers && endings.live() == 0; }, kWaitMs);
    EXPECT_EQ(endings.count(), kManagers);
    EXPECT_EQ(endings.onTheCallersThread, 0);
    EXPECT_EQ(endings.live(), 0) << "threads left after their managers ended";
    std::lock_guard<std::mutex> hold(endings.lock);
    std::sort(endings.addresses.begin(), endings.addresses.end());
    EXPECT_EQ(std::adjacent_find(endings.addresses.begin(), endings.addresses.end()), endings.addresses.end())
        << "two managers ended on one thread";
}

// A manager whose destructor takes half a second, then says so; it watches the thread it ends on.
class PrintingManager : public QNetworkAccessManager {
public:
    explicit PrintingManager(Endings& endings) : _endings(endings) {}
    ~PrintingManager() override {
        QThread::msleep(500);
        {
            std::lock_guard<std::mutex> hold(_endings.lock);
            _endings.threads.emplace_back(QThread::currentThread());
        }
        std::printf("manager ended\n");
        std::fflush(stdout);
    }

private:
    Endings& _endings;
};

// The child: ends a slow manager and lets its QCoreApplication go at once, then says whether the thread
// that ended the manager is gone (no event loop ran to delete it: the application's end must have).
int endSlowlyAndReturn(int argc, char** argv) {
    Endings endings;
    {
        QCoreApplication app(argc, argv);
        destroyOnAThreadOfItsOwn(new PrintingManager(endings));
    }
    std::printf("application ended\n");
    std::printf(endings.count() == 1 && endings.live() == 0 ? "thread deleted\n" : "thread left\n");
    std::fflush(stdout);
    return 0;
}
ORLIT_TEST_CHILD(kChildOption, endSlowlyAndReturn);

// The destruction of the QCoreApplication waits for the manager's end, Qt is not torn down under it, and
// the thread object is deleted there.
TEST(EndingThreadsTest, TheApplicationsEndWaitsForTheManagersEnd) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildOption)});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput().toStdString(),
              "manager ended\napplication ended\nthread deleted\n");
}

// A library that ended a manager is not unloaded while the manager's destructor, its own code, still runs.
TEST(EndingThreadsTest, UnloadingALibraryWaitsForTheManagersItEnded) {
    void* module = dlopen(ORLIT_TEST_ENDING_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using EndSlowManager = void (*)(std::atomic<int>*, unsigned long);
    const auto endSlowManager = reinterpret_cast<EndSlowManager>(dlsym(module, "endSlowManager"));
    ASSERT_NE(endSlowManager, nullptr);
    std::atomic<int> state{0};
    endSlowManager(&state, 1500);
    runEventLoopUntil([&] { return state != 0; }, kWaitMs);
    ASSERT_EQ(state, 1) << "the destructor had not started, or had already ended";
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(state, 2) << "the library was unloaded while its destructor ran";
    EXPECT_EQ(dlopen(ORLIT_TEST_ENDING_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
}

}  // namespace
