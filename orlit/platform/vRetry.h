// The platform layer's one retry of a system call that a signal interrupted (EINTR). Internal to
// orlit/platform/: never installed.
//
//   const int fd = retryInterrupted([&] { return open(path, O_RDONLY | O_CLOEXEC); });
//
// Threads: any; it keeps no state. The call is repeated for as long as it answers -1 with errno EINTR; any
// other answer, -1 with another errno included, is handed back as it is, errno unchanged.
#pragma once

#include <cerrno>

template <typename Call>
auto retryInterrupted(Call call) -> decltype(call()) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}
