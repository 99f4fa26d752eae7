// Starting a program detached, in the folder asked or not at all (POSIX, Linux and macOS).
//
// The working folder is opened once, before anything starts; the new process enters that descriptor, so
// that whatever happens to the folder's path or permissions in between, the program runs in that very
// folder or does not run. The start forks twice (the program is no child of the caller, who never waits
// for it): the first child only forks again and ends, the second enters the folder and executes the
// program. Every failure on the way (the folder cannot be entered, no program is found or may run, no
// process can be made) is written as an errno value into a close-on-exec pipe, and the caller reads it:
// end of file without a value means that the program's exec succeeded.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "orlit/platform/vPlatform.h"
#include "orlit/platform/vRetry.h"

// ---- Where Linux and macOS differ for starting programs -------------------------------------------------
#if defined(__APPLE__)
#include <crt_externs.h>
namespace {
// A shared library reaches the environment through _NSGetEnviron only.
char** currentEnvironment() {
    return *_NSGetEnviron();
}
// macOS has no pipe2: a program that another thread starts between pipe and fcntl inherits the pipe and
// holds up the start that made it until it ends.
bool makeClosingPipe(int ends[2]) {
    if (pipe(ends) != 0)
        return false;
    if (fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0)
        return true;
    close(ends[0]);
    close(ends[1]);
    return false;
}
}  // namespace
#else
extern char** environ;
namespace {
char** currentEnvironment() {
    return environ;
}
bool makeClosingPipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // Never in the place of a standard stream that the caller closed.
    ends[0] = VPlatform::keepOffStandardStreams(ends[0]);
    ends[1] = VPlatform::keepOffStandardStreams(ends[1]);
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    VPlatform::closeDescriptor(ends[0]);
    VPlatform::closeDescriptor(ends[1]);
    return false;
}
}  // namespace
#endif
// ---------------------------------------------------------------------------------------------------------

namespace {

// The search path of the exec family when the environment names none.
constexpr const char* kDefaultSearchPath = "/bin:/usr/bin";

// Everything the forked processes need, made before the fork: after it, a child of a multi-threaded
// process may call async-signal-safe functions only (no allocation, no lock).
struct Launch {
    int folder = -1;                      // the working folder to enter, or -1 to stay
    std::vector<std::string> candidates;  // the paths to try, in order
    std::vector<char*> argv;              // zero-terminated
    char** envp = nullptr;
    int report = -1;  // the pipe's writing end
};

// The paths that the exec family would try for `program`: a name with '/' as it is; a bare name in each
// folder of the search path, an empty folder meaning the current folder (which is then the working folder).
std::vector<std::string> candidatesOf(const std::string& program, const char* searchPath) {
    if (program.find('/') != std::string::npos)
        return {program};
    const std::string path = searchPath != nullptr && *searchPath != '\0' ? searchPath : kDefaultSearchPath;
    std::vector<std::string> candidates;
    size_t start = 0;
    while (true) {
        const size_t colon = path.find(':', start);
        std::string candidate = path.substr(start, colon == std::string::npos ? colon : colon - start);
        if (!candidate.empty())
            candidate.append("/");
        candidates.push_back(candidate.append(program));
        if (colon == std::string::npos)
            return candidates;
        start = colon + 1;
    }
}

// Writes `error` for the caller and ends the forked process (async-signal-safe).
[[noreturn]] void reportAndExit(int report, int error) {
    retryInterrupted([&] { return write(report, &error, sizeof error); });
    _exit(127);
}

// Sets every signal's disposition back to the default (async-signal-safe). An exec keeps a signal that the
// caller ignores ignored (SIG_IGN survives it, a handler does not): a program started by a caller that
// ignores SIGTERM or SIGCHLD would not stop on kill -TERM, or would see no status of its children. Signals
// that the system keeps for itself answer EINVAL and stay as they are.
void restoreDefaultDispositions() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &byDefault, nullptr);
    }
}

// The process that becomes the program (async-signal-safe only). The signal mask and every signal's
// disposition are set back to the defaults, which a program expects and the caller may have changed.
[[noreturn]] void becomeTheProgram(const Launch& launch) {
    restoreDefaultDispositions();
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (launch.folder >= 0 && fchdir(launch.folder) != 0)
        reportAndExit(launch.report, errno);
    // As execvp searches: a candidate that is missing is passed over, one that may not run is remembered.
    int error = ENOENT;
    bool denied = false;
    for (const std::string& candidate : launch.candidates) {
        execve(candidate.c_str(), launch.argv.data(), launch.envp);
        if (errno == EACCES)
            denied = true;
        else if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG && errno != ELOOP) {
            error = errno;
            break;
        }
    }
    reportAndExit(launch.report, denied ? EACCES : error);
}

// The first child: leaves the caller's session, forks the program and ends, so that the program is
// nobody's child but the system's (async-signal-safe only).
[[noreturn]] void forkTheProgram(const Launch& launch) {
    setsid();
    const pid_t program = fork();
    if (program == 0)
        becomeTheProgram(launch);
    if (program < 0)
        reportAndExit(launch.report, errno);
    _exit(0);
}

// Waits for the first child's end; a caller that ignores SIGCHLD has no child to wait for (ECHILD).
void awaitEnd(pid_t child) {
    int status = 0;
    retryInterrupted([&] { return waitpid(child, &status, 0); });
}

// True when the pipe ends without a report: every process that held its writing end has closed it by
// an exec (the program's) or by ending without a word (the first child).
bool endsWithoutReport(int pipe) {
    int error = 0;
    return retryInterrupted([&] { return read(pipe, &error, sizeof error); }) == 0;
}

// Runs the two forks of a prepared launch; answers whether the program's exec succeeded.
bool forkAndAwait(Launch& launch) {
    int ends[2];
    if (!makeClosingPipe(ends))
        return false;
    launch.report = ends[1];
    const pid_t first = fork();
    if (first == 0) {
        close(ends[0]);
        forkTheProgram(launch);
    }
    close(ends[1]);
    if (first > 0)
        awaitEnd(first);
    const bool started = first > 0 && endsWithoutReport(ends[0]);
    close(ends[0]);
    return started;
}

}  // namespace

bool VPlatform::startDetachedProgram(const char* program, const std::vector<std::string>& arguments,
                                     const char* workingFolder) {
    if (program == nullptr || *program == '\0')
        return false;
    Launch launch;
    launch.candidates = candidatesOf(program, std::getenv("PATH"));
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (std::string& word : words)
        launch.argv.push_back(&word[0]);
    launch.argv.push_back(nullptr);
    launch.envp = currentEnvironment();
    if (workingFolder != nullptr && *workingFolder != '\0') {
        launch.folder = openFolderToSearch(workingFolder);
        if (launch.folder < 0)
            return false;
    }
    const bool started = forkAndAwait(launch);
    closeFolder(launch.folder);
    return started;
}
