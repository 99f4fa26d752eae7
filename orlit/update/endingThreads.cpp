#include "orlit/update/endingThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <vector>

namespace {

// The threads that destroy network objects (see destroyOnAThreadOfItsOwn), until they have ended. A
// program that ended while one still ran would tear Qt down under it (a process that exited right after
// ending a checker under a flood died of a segfault in that thread): the destruction of the
// QCoreApplication and the unloading of this library wait for them, at most kEndingWaitMs in all, which
// covers the 5 s that Qt's manager waits for its network thread. Only the thread that creates checkers
// uses it.
class EndingThreads {
public:
    static EndingThreads& instance() {
        static EndingThreads threads;
        return threads;
    }

    void add(QThread* thread) {
        _threads.erase(std::remove_if(_threads.begin(), _threads.end(),
                                      [](const QPointer<QThread>& t) { return t.isNull(); }),
                       _threads.end());
        _threads.emplace_back(thread);
    }

    // Waits for every thread still running, then deletes the ones that have ended.
    void waitForAll() {
        QElapsedTimer clock;
        clock.start();
        for (const QPointer<QThread>& thread : _threads) {
            if (thread.isNull())
                continue;
            const qint64 left = std::max<qint64>(0, kEndingWaitMs - clock.elapsed());
            if (thread->wait(static_cast<unsigned long>(left)))
                delete thread.data();
        }
        _threads.clear();
    }

private:
    static constexpr qint64 kEndingWaitMs = 6000;

    EndingThreads() { qAddPostRoutine(&waitForAllAtExit); }
    ~EndingThreads() {
        qRemovePostRoutine(&waitForAllAtExit);
        waitForAll();
    }
    static void waitForAllAtExit() { instance().waitForAll(); }

    std::vector<QPointer<QThread>> _threads;
};

}  // namespace

void destroyOnAThreadOfItsOwn(QNetworkAccessManager* manager) {
    manager->setParent(nullptr);
    QThread* thread = new QThread;
    // Not a QStringLiteral: its text would lie in this library's memory.
    thread->setObjectName(QString::fromLatin1("update check end"));
    manager->moveToThread(thread);
    // Connected by name, not by member pointer: a member-pointer connection calls through code compiled
    // into this library.
    QObject::connect(manager, SIGNAL(destroyed()), thread, SLOT(quit()), Qt::DirectConnection);
    QObject::connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
    manager->deleteLater();  // runs once the thread's event loop has started
    EndingThreads::instance().add(thread);
    thread->start();
}
