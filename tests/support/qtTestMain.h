// The main() that orlit_add_test's QT_APP links into a test program (support/qtTestMain.cpp): it hands
// GoogleTest its flags, runs every case under one QCoreApplication, and before it returns waits for the
// threads that end update checkers (waitForCheckThreadsToEnd), so that none outlives Qt.
//
// A program that starts itself as a child names the child's entry once, at namespace scope; main() runs
// that entry instead of the cases when the program's first argument is the entry's option. The entry makes
// what it needs itself (its own QCoreApplication, say) and answers the child's exit code:
//
//   int endSlowlyAndReturn(int argc, char** argv);   // argv[1] == "--end-slowly"
//   ORLIT_TEST_CHILD("--end-slowly", endSlowlyAndReturn);
#pragma once

#include <cstring>
#include <vector>

namespace testmain {

using ChildEntry = int (*)(int argc, char** argv);

struct Child {
    const char* option;
    ChildEntry entry;
};

inline std::vector<Child>& children() {
    static std::vector<Child> all;
    return all;
}

// Records a child entry; answers true, for the static initialisation of ORLIT_TEST_CHILD.
inline bool addChild(const char* option, ChildEntry entry) {
    children().push_back({option, entry});
    return true;
}

// The entry whose option is argv[1], or null.
inline ChildEntry childFor(int argc, char** argv) {
    for (const Child& child : children())
        if (argc >= 2 && std::strcmp(argv[1], child.option) == 0)
            return child.entry;
    return nullptr;
}

}  // namespace testmain

#define ORLIT_TEST_CHILD_NAME2(line) orlitTestChild##line
#define ORLIT_TEST_CHILD_NAME(line) ORLIT_TEST_CHILD_NAME2(line)
// Declares the child entry `entry` (an int(int, char**)) for the first argument `option`.
#define ORLIT_TEST_CHILD(option, entry) \
    [[maybe_unused]] const bool ORLIT_TEST_CHILD_NAME(__LINE__) = testmain::addChild(option, entry)
