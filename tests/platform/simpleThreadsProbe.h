// What the thread test shares with the simple threads of simpleThreadsModule: their routines count their
// runs and the deletion of their objects; all but the first `ungated` to run wait until the gate opens,
// running the module's code all along.
#pragma once

#include <atomic>

struct SimpleThreadsProbe {
    std::atomic<int> runs{0};
    std::atomic<int> deleted{0};
    std::atomic<bool> gateOpen{false};
    int ungated = 0;
};

// The module's entry point: launches `count` simple threads that report to `probe`.
using LaunchGatedSimpleThreads = void (*)(SimpleThreadsProbe* probe, int count);
