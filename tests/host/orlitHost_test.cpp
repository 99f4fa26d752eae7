// orlit-host, the command-line stand-in for the host: its commands, and one clear line with a non-zero
// exit for a bad command line, a missing plug-in and a refused start.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "support/tempFolder.h"

namespace {

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

HostRun runOrlitHost(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("ORLIT_STANDIN_VERSION");
    environment.remove("ORLIT_STANDIN_REVISION");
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

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct CliCase {
    const char* label;
    QStringList arguments;
    int exitCode;
    std::vector<std::string> outParts;  // pieces that standard output must contain
    std::string err;                    // standard error, exactly
};

TEST(OrlitHostTest, CommandsAndFailures) {
    TempFolder emptyFolder;
    const std::string tooOld =
        "Sorry, your Vesmara copy is somewhat old, Vesmara 3.6.3 or higher is required. Cannot start 'Orlit' "
        "plugin.\n";
    const CliCase cases[] = {
        // commands, with the host's own order: init prints its line before the command's output
        {"about",
         {"about"},
         0,
         {"orlit: 1\n", "About Vesmara\n", "Vesmara custom compilation, Version 4.0.0"},
         ""},
        {"about in Lumo",
         {"--edition", "lumo", "about"},
         0,
         {"About Vesmara Lumo\n", "Vesmara Lumo, Version"},
         ""},
        {"version text and mismatch",
         {"--version-nb=40001", "--revision", "(rev. 9)", "about"},
         0,
         {"Error: mismatch with simExtOrlit plugin.\n", "Version 0.0.0 (rev. 9)"},
         ""},
        {"profile", {"--edition", "1", "--xml", "profile"}, 0, {"\"Vesmara Lumo\"", "\"simmodel.xml\""}, ""},
        {"kind",
         {"--edition", "1", "--xml", "kind", "x.simscene.xml", "a/b/model.ttm"},
         0,
         {"13 (XML scene)", "2 (model)"},
         ""},
        {"help", {"--help"}, 0, {"Usage: orlit-host", "kind NAME..."}, ""},
        // bad command lines
        {"unknown option", {"--bogus", "about"}, 2, {}, "orlit-host: unknown option --bogus (try --help)\n"},
        {"missing option value", {"--edition"}, 2, {}, "orlit-host: option --edition needs a value\n"},
        {"bad edition",
         {"--edition", "x", "about"},
         2,
         {},
         "orlit-host: option --edition needs a whole number, custom or lumo, not \"x\"\n"},
        {"no command", {}, 2, {}, "orlit-host: no command given (try --help)\n"},
        {"unknown command", {"frobnicate"}, 2, {}, "orlit-host: unknown command frobnicate (try --help)\n"},
        {"kind without names", {"kind"}, 2, {}, "orlit-host: command kind needs NAME...\n"},
        // a missing plug-in, a host folder without host library, a host too old
        {"missing plug-in",
         {"--plugin", "/nonexistent/libsimExtOrlit.so", "about"},
         1,
         {},
         "orlit-host: cannot load the plug-in /nonexistent/libsimExtOrlit.so\n"},
        {"no host library",
         {"--host-folder", QString::fromStdString(emptyFolder.path()), "about"},
         1,
         {"Error, could not find or correctly load the Vesmara library. Cannot start 'Orlit' plugin.\n"},
         "orlit-host: the plug-in refused to start\n"},
        {"host too old",
         {"--host-version", "30500", "about"},
         1,
         {tooOld},
         "orlit-host: the plug-in refused to start\n"},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.label);
        const HostRun run = runOrlitHost(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const std::string& part : c.outParts)
            EXPECT_TRUE(contains(run.out, part)) << "missing \"" << part << "\" in:\n" << run.out;
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
