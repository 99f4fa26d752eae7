// Runs orlit-host as a process, as a user does, and collects what it printed.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// orlit-host with `arguments`, in the environment of the test without the stand-in host library's
// variables, and in the locale C.UTF-8 whatever the test's is: the system's reasons (the loader's, the
// file system's) are then untranslated, as the test's own process has them, and Qt 6 does not warn on
// standard error of a locale that is not UTF-8. A run that does not end normally within 60 s is a failure
// of the test.
inline HostRun runOrlitHost(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("ORLIT_STANDIN_VERSION");
    environment.remove("ORLIT_STANDIN_REVISION");
    environment.remove("LANGUAGE");
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.start(ORLIT_TEST_ORLIT_HOST, arguments);
    HostRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "orlit-host did not finish normally";
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
