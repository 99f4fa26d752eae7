// orlit-host, the command-line stand-in for the host: its commands and options, and one clear line with a
// non-zero exit for a bad command line, a plug-in that cannot be loaded (with the loader's reason), a host
// folder that cannot be entered and a refused start.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <regex>
#include <string>
#include <vector>

#include "orlit/orlitVersion.h"
#include "orlitHostRun.h"
#include "support/tempFolder.h"

namespace {

// What the system's loader says about `path`, asked directly: orlit-host must pass it on unchanged.
std::string loaderReason(const std::string& path) {
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_LAZY);
    if (library != nullptr) {
        dlclose(library);
        return "(loaded)";
    }
    return dlerror();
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
    TempFolder otherFolder;
    const std::string missingPlugin = otherFolder.file("missing/libsimExtOrlit.so");
    const std::string aFile = otherFolder.write("libsimExtOrlit.so", "not a library\n");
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
        {"version text", {"--version-text", "4.0.0-beta", "about"}, 0, {"Version 4.0.0-beta"}, ""},
        {"profile", {"--edition", "1", "--xml", "profile"}, 0, {"\"Vesmara Lumo\"", "\"simmodel.xml\""}, ""},
        // the custom compilation is edition -1, by name and by default
        {"profile of the custom compilation",
         {"--edition", "custom", "profile"},
         0,
         {"\nEdition profile of the custom compilation (edition -1, XML off)\n"},
         ""},
        {"profile without --edition",
         {"profile"},
         0,
         {"\nEdition profile of the custom compilation (edition -1, XML off)\n"},
         ""},
        {"the last of --xml and --no-xml counts",
         {"--xml", "--no-xml", "--edition=lumo", "profile"},
         0,
         {"(edition 1, XML off)"},
         ""},
        {"kind",
         {"--edition", "1", "--xml", "kind", "x.simscene.xml", "a/b/model.ttm"},
         0,
         {"13 (XML scene)", "2 (model)"},
         ""},
        // options stand before and after the command; after "--" every word is an argument
        {"options after the command", {"profile", "--edition", "lumo"}, 0, {"(edition 1, XML off)"}, ""},
        {"a name after --",
         {"--edition", "lumo", "kind", "--", "--x.ttm", "--xml"},
         0,
         {"\n  --x.ttm ", "2 (model)", "\n  --xml "},
         ""},
        {"help",
         {"--help"},
         0,
         {"Usage: orlit-host", "kind NAME...", "check-answer FILE", "--version-text TEXT"},
         ""},
        {"version", {"--version"}, 0, {std::string("orlit-host (Orlit) ") + ORLIT_VERSION_TEXT + "\n"}, ""},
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
        {"flag with a value", {"--xml=yes", "about"}, 2, {}, "orlit-host: option --xml takes no value\n"},
        {"command with arguments", {"about", "x"}, 2, {}, "orlit-host: command about takes no arguments\n"},
        {"check-update with an argument",
         {"check-update", "extra"},
         2,
         {},
         "orlit-host: command check-update takes no arguments\n"},
        {"check-answer without a file",
         {"check-answer"},
         2,
         {},
         "orlit-host: command check-answer needs FILE\n"},
        {"check-answer with two files",
         {"check-answer", "a", "b"},
         2,
         {},
         "orlit-host: command check-answer takes only FILE\n"},
        {"bad revision number",
         {"--revision-nb", "7x", "about"},
         2,
         {},
         "orlit-host: option --revision-nb needs a whole number, not \"7x\"\n"},
        // a plug-in that cannot be loaded (with the loader's own reason) or is another library, a host
        // folder that cannot be entered or holds no host library, a host too old
        {"missing plug-in",
         {"--plugin", QString::fromStdString(missingPlugin), "about"},
         1,
         {},
         "orlit-host: cannot load the plug-in " + missingPlugin + ": " + loaderReason(missingPlugin) + "\n"},
        {"plug-in that is no library",
         {"--plugin", QString::fromStdString(aFile), "about"},
         1,
         {},
         "orlit-host: cannot load the plug-in " + aFile + ": " + loaderReason(aFile) + "\n"},
        {"another library",
         {"--plugin", ORLIT_TEST_HOST_COMPLETE, "about"},
         1,
         {},
         std::string("orlit-host: the plug-in ") + ORLIT_TEST_HOST_COMPLETE +
             " lacks the entry point simStart\n"},
        {"host folder that is a file",
         {"--host-folder", QString::fromStdString(aFile), "about"},
         1,
         {},
         "orlit-host: cannot enter the host folder " + aFile + "\n"},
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

// Every kind code that the kind command names, each from a name of that kind, in Lumo with XML files on
// (the profile that knows the most kinds); the README's example names are among them.
TEST(OrlitHostTest, KindShowsEveryKindCode) {
    const struct {
        const char* name;
        const char* kind;  // code and its name, as shown
        const char* modelFile;
        const char* secondFormatScene;
    } rows[] = {
        {"notes.txt", "0 (not a scene or model file)", "no", "no"},
        {"scene.ttt", "1 (scene)", "no", "no"},
        {"robot.ttm", "2 (model)", "yes", "no"},
        {"gripper.ttmt", "3 (other file kind)", "no", "no"},
        {"lesson.qxs", "4 (second-format scene)", "no", "yes"},
        {"robot.qxm", "5 (second-format model)", "yes", "no"},
        {"data.ttb", "8 (other file kind)", "no", "no"},
        {"blob.bin", "9 (other file kind)", "no", "no"},
        {"room.simscene.xml", "13 (XML scene)", "no", "no"},
        {"arm.simmodel.xml", "14 (XML model)", "no", "no"},
    };
    QStringList arguments{"--edition", "lumo", "--xml", "kind"};
    for (const auto& row : rows)
        arguments << row.name;
    const HostRun run = runOrlitHost(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& row : rows) {
        const std::regex line(std::string("\n  ") + row.name + " +" +
                              std::regex_replace(row.kind, std::regex("[()]"), "\\$&") + " +" +
                              row.modelFile + " +" + row.secondFormatScene + "\n");
        EXPECT_TRUE(std::regex_search(run.out, line)) << row.name << " in:\n" << run.out;
    }
}

}  // namespace
