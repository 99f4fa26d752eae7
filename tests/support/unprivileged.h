// Runs a piece of a test as a user without privileges, in a forked child, so that permission rules that do
// not hold for root (CI runs as root) are seen there too.
//
// As root the child drops to the user and group 65534 ("nobody") for good before it runs the body (no
// supplementary groups; real, effective and saved ids all changed); as any other user it runs the body as
// that user. The body answers 0 when all went as expected and any other number (below 100) otherwise,
// after printing why on standard error. Files the child must reach are handed to that user with
// giveToUnprivileged first (as root; a no-op otherwise).
//
//   TempFolder dir;
//   ASSERT_TRUE(giveToUnprivileged(dir.path()));
//   EXPECT_EQ(runUnprivileged([&] { return access(dir.path().c_str(), W_OK) == 0 ? 0 : 1; }), 0);
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// What a child found: each failed check is one line, printed on standard error by result(), which answers
// the child's exit code (0 when every check held).
class ChildReport {
public:
    void expect(bool ok, const std::string& what) {
        if (!ok)
            _failures += what + "\n";
    }
    int result() const {
        std::fputs(_failures.c_str(), stderr);
        return _failures.empty() ? 0 : 1;
    }

private:
    std::string _failures;
};

// The user and group the child runs as when the test runs as root.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

// Exit codes of the child that are not the body's.
constexpr int kCouldNotDropPrivileges = 125;
constexpr int kChildKilled = -1;

// Hands `path` (not followed if it is a symlink) to the unprivileged user and group when the test runs as
// root; true when that was done or nothing was needed.
inline bool giveToUnprivileged(const std::string& path) {
    return geteuid() != 0 || lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup) == 0;
}

// Runs `body` in a forked child without privileges (see above) and answers its result, kChildKilled when
// the child died of a signal, or kCouldNotDropPrivileges.
inline int runUnprivileged(const std::function<int()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return kChildKilled;
    if (child == 0) {
        // As root, setgid and setuid set the real, effective and saved ids alike (on Linux and macOS); that
        // root cannot be taken back afterwards shows that nothing of it is left.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedGroup) != 0 ||
                               setuid(kUnprivilegedUser) != 0 || setuid(0) == 0 || geteuid() == 0))
            _exit(kCouldNotDropPrivileges);
        const int result = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return kChildKilled;
    return WEXITSTATUS(status);
}
