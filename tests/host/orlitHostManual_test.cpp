// The manual page of orlit-host keeps up with the program: every command and option that --help lists, and
// every environment variable that the plug-in and its update check read, is described; and groff renders
// the page without a warning.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <regex>
#include <set>
#include <string>

#include "orlit/update/updateProxy.h"
#include "orlitHostRun.h"
#include "support/tempFolder.h"

namespace {

// A word as the page writes it: roff wants "\-" for every hyphen that is no hyphenation point.
std::string inRoff(const std::string& word) {
    return std::regex_replace(word, std::regex("-"), "\\-");
}

std::string manualPage() {
    return TempFolder::read(ORLIT_TEST_MANUAL).value_or("");
}

TEST(OrlitHostManualTest, DescribesEveryCommandOptionAndVariable) {
    const HostRun help = runOrlitHost({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::string page = manualPage();
    ASSERT_FALSE(page.empty());
    // the commands: the first word of each line of the "Commands:" block of --help
    const std::string commandBlock = help.out.substr(0, help.out.find("\nOptions:"));
    std::set<std::string> commands;
    const std::regex commandLine("\n  ([a-z][a-z-]+) ");
    for (std::sregex_iterator i(commandBlock.begin(), commandBlock.end(), commandLine), end; i != end; ++i)
        commands.insert((*i)[1]);
    EXPECT_GE(commands.size(), 5u) << help.out;
    for (const std::string& command : commands) {
        const std::regex heading("\n\\.TP\n\\.BI? " + inRoff(command) + "[ \n]");
        EXPECT_TRUE(std::regex_search(page, heading)) << "no entry for the command " << command;
    }
    // the options: every "--name" of --help
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator i(help.out.begin(), help.out.end(), option), end; i != end; ++i)
        options.insert((*i)[0]);
    EXPECT_GE(options.size(), 15u) << help.out;
    for (const std::string& name : options)
        EXPECT_NE(page.find(inRoff(name)), std::string::npos) << "no mention of the option " << name;
    // the environment
    std::set<std::string> variables{"ORLIT_UPDATE_CHECK", "ORLIT_UPDATE_SERVER", "ORLIT_STANDIN_VERSION",
                                    "ORLIT_STANDIN_REVISION"};
    for (const std::string& name : getProxyVariableNames())
        variables.insert(name);
    const std::string environment = page.substr(page.find(".SH ENVIRONMENT"));
    for (const std::string& name : variables)
        EXPECT_NE(environment.substr(0, environment.find(".SH FILES")).find(name), std::string::npos)
            << "ENVIRONMENT does not name " << name;
}

TEST(OrlitHostManualTest, RendersWithoutWarnings) {
    const QString groff = QStandardPaths::findExecutable("groff");
    ASSERT_FALSE(groff.isEmpty()) << "groff (package groff-base) is needed to check the manual page";
    QProcess process;
    process.start(groff, {"-man", "-Tutf8", "-ww", "-z", ORLIT_TEST_MANUAL});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "");
}

}  // namespace
