// The shared main() of the Qt-application tests (see support/qtTestMain.h).
#include "support/qtTestMain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/processFigures.h"

// Looks for a child entry before GoogleTest or Qt is set up, and otherwise runs the tests.
int main(int argc, char** argv) {
    if (const testmain::ChildEntry child = testmain::childFor(argc, argv))
        return child(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Must come while `app` still exists; a wait that times out leaves `result` unchanged.
    waitForCheckThreadsToEnd();
    return result;
}
