/// @file
/// VQtCompat: one name for each thing that Qt 5 (5.15.8 or later) and Qt 6 (6.4.2 or later) differ in, so
/// that the rest of the code base builds against either without a QT_VERSION test of its own: this header
/// holds the only QT_VERSION tests of the library. Header only; include it only where one of its names is
/// used. Nothing here throws; the functions answer false where the Qt in use lacks what they set.
///
/// Threads: any thread, at any time; the functions touch only the request they are given.
///
/// What it offers (namespace VQtCompat):
///   kDataStreamVersion                  the QDataStream format version of every file the system writes:
///                                       Qt_5_12 with any Qt, so that the bytes do not follow the Qt in use
///   waitOn(condition, mutex)            QWaitCondition::wait that ThreadSanitizer follows with every Qt
///   With Qt Network linked (QT_NETWORK_LIB defined):
///   setNoRedirects(request)             follow none (Qt 5's default; Qt 6 must be told)
///   kNetworkCleansUpWithTheApplication  true where Qt's network module ties clean-up code of its own to the
///                                       destruction of the application object (Qt 6)
///   kQtHasSystemProxyConfiguration     true where Qt reads the system's proxy settings from the system
///                                       itself (macOS); elsewhere its "system configuration" is its own
///                                       reading of the environment
///   boundDecompression(request, bytes)  Qt 6 refuses a compressed answer whose ratio looks like a bomb once
///                                       it has grown beyond `bytes` decompressed; Qt 5 cannot
///
/// Differences no name here can hide (look for them in new code):
///   - QRegExp and QTextCodec are gone in Qt 6 (use QRegularExpression; toLocal8Bit/fromLocal8Bit/toUtf8).
///   - A recursive lock is QRecursiveMutex (Qt 6 has no recursive QMutex); the reply's error signal is
///     QNetworkReply::errorOccurred (error() is a getter only in Qt 6).
///   - sizes: QString, QByteArray and QList count in int in Qt 5 and in qsizetype in Qt 6, so
///     std::min(text.size(), 5) and printf("%d", list.size()) compile on Qt 5 only; compare and print through
///     a cast, and bound a std::size_t before it becomes a Qt size. Forward declarations of Qt containers
///     (class QStringList;) break in Qt 6.
///   - QProcess: start("prog arg") still compiles on Qt 6 but names a program "prog arg" and fails to start
///     (Qt 5 split the command line); the same for execute and startDetached. Pass the program and its
///     argument list; connect finished through QOverload<int, QProcess::ExitStatus>::of.
///   - QMutexLocker is a template in Qt 6 (write QMutexLocker locker(&mutex), never forward-declare it);
///     QWaitCondition waits on a plain QMutex only.
///   - QAtomicInt::load()/store() are gone in Qt 6: use loadRelaxed()/storeRelaxed(),
///     loadAcquire()/storeRelease() or std::atomic.
///   - QTime::start()/elapsed() are gone (QElapsedTimer); QDateTime(QDate) is gone (QDateTime(date, QTime(0,
///     0))); toTime_t/fromTime_t are gone (toSecsSinceEpoch/fromSecsSinceEpoch); endl is Qt::endl or "\n".
///   - Local 8-bit text is always UTF-8 on Linux and macOS in Qt 6; Qt 5 follows the locale's code set (a
///     QCoreApplication switches a plain "C" locale to UTF-8).
///   - Qt 6 follows redirects by default (see setNoRedirects) and sends HTTP/2 over TLS where the server
///     offers it.
#pragma once

#include <QDataStream>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>
#if defined(QT_NETWORK_LIB)
#include <QNetworkReply>
#include <QNetworkRequest>
#endif

namespace VQtCompat {

/// The data stream version of the system's files; a QDataStream that reads or writes one is set to it.
constexpr int kDataStreamVersion = QDataStream::Qt_5_12;

/// Waits on `condition` with `mutex` held, as condition.wait(&mutex). Qt 6's inline QMutex::lock and
/// unlock tell ThreadSanitizer about the lock in code built with it, but the wait releases and retakes the
/// lock inside Qt's library, which tells it nothing: here the sanitizer learns of both, or it would see the
/// waiter keep the lock and report the next thread that takes it. Qt 5 tells it nothing at all.
inline void waitOn(QWaitCondition& condition, QMutex& mutex) {
#if defined(QT_BUILDING_UNDER_TSAN)
    QT_PREPEND_NAMESPACE(QtTsan)::mutexPreUnlock(&mutex, 0u);
    QT_PREPEND_NAMESPACE(QtTsan)::mutexPostUnlock(&mutex, 0u);
    condition.wait(&mutex);
    QT_PREPEND_NAMESPACE(QtTsan)::mutexPreLock(&mutex, 0u);
    QT_PREPEND_NAMESPACE(QtTsan)::mutexPostLock(&mutex, 0u, 0);
#else
    condition.wait(&mutex);
#endif
}

#if defined(QT_NETWORK_LIB)
/// True where Qt's network module ties clean-up code of its own to the destruction of the application object
/// (Qt 6): a library that brings the module into a process must then leave it loaded until that
/// destruction, also when the library itself is unloaded earlier.
constexpr bool kNetworkCleansUpWithTheApplication = QT_VERSION >= QT_VERSION_CHECK(6, 0, 0);

/// True where QNetworkProxyFactory::systemProxyForQuery asks the system's own proxy settings (macOS); on
/// Linux it only reads proxy variables of the environment, each Qt major its own way.
#if defined(Q_OS_MACOS)
constexpr bool kQtHasSystemProxyConfiguration = true;
#else
constexpr bool kQtHasSystemProxyConfiguration = false;
#endif

/// No redirect is followed, with any Qt: the reply of a redirect is the redirect itself.
inline void setNoRedirects(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

/// With Qt 6, an answer whose content encoding (gzip, deflate) inflates it beyond `bytes` is checked for
/// a bomb's compression ratio and refused as one (Qt's own default is 10 MiB); answers true. Qt 5 has no such
/// check and inflates a whole compressed answer before anyone can look at it: answers false.
inline bool boundDecompression(QNetworkRequest& request, qint64 bytes) {
#if QT_VERSION_MAJOR >= 6
    request.setDecompressedSafetyCheckThreshold(bytes);
    return true;
#else
    Q_UNUSED(request);
    Q_UNUSED(bytes);
    return false;
#endif
}
#endif

}  // namespace VQtCompat
