// The plug-in library as the host sees it: the names it exports, and a whole host session through every
// entry point (run under AddressSanitizer in CI, which reports leaks and mismatched releases).
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pluginTestSupport.h"

namespace {

// The words of `text`, split at white space (Qt's split options differ between Qt versions).
std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

// The defined names in the plug-in's dynamic symbol table, as the platform's nm lists them.
std::set<std::string> exportedNames(const std::string& library) {
    QStringList arguments;
    for (const std::string& argument : words(ORLIT_TEST_NM_ARGUMENTS))
        arguments << QString::fromStdString(argument);
    arguments << QString::fromStdString(library);
    QProcess nm;
    nm.start(ORLIT_TEST_NM, arguments);
    if (!nm.waitForFinished(60000) || nm.exitStatus() != QProcess::NormalExit || nm.exitCode() != 0) {
        ADD_FAILURE() << "nm failed: " << nm.readAllStandardError().toStdString();
        return {};
    }
    std::set<std::string> names;
    std::istringstream lines(nm.readAllStandardOutput().toStdString());
    const std::string prefix = ORLIT_TEST_SYMBOL_PREFIX;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = words(line);
        if (fields.size() < 2)
            continue;
        std::string name = fields.back();
        if (name.compare(0, prefix.size(), prefix) == 0)
            name.erase(0, prefix.size());
        names.insert(name);
    }
    return names;
}

TEST(ExportedSymbolsTest, OnlyTheEntryPointsLeaveTheLibrary) {
    // The entry points as the build knows them: the list that the C interface header and the linker's
    // export list are made from.
    std::set<std::string> entryPoints;
#define ORLIT_PLUGIN_ENTRY(name) entryPoints.insert(#name);
#include "orlit/plugin/pluginEntryPoints.inc"
#undef ORLIT_PLUGIN_ENTRY

    // An independent oracle, written by hand here and nowhere else: the entry points that the host calls.
    // A name dropped from (or added to) the list above by mistake shows up against it.
    const std::set<std::string> oracle = {
        "simStart",
        "simEnd",
        "simMessage",
        "orlitPlugin_init",
        "orlitPlugin_getAboutStr",
        "orlitPlugin_getIntVal",
        "orlitPlugin_getIntVal_str",
        "orlitPlugin_getBoolVal",
        "orlitPlugin_getBoolVal_str",
        "orlitPlugin_getStringVal",
        "orlitPlugin_getStringVal_int",
        "orlitPlugin_run",
    };
    EXPECT_EQ(entryPoints, oracle);
    // Markers that some linkers put into every shared library; they are not code of ours.
    const std::set<std::string> linkerMarkers = {"_init", "_fini", "_edata", "_end", "__bss_start"};

    // Every host entry name, which must never be exported as a variable of ours.
    std::set<std::string> hostNames;
#define ORLIT_HOST_ENTRY(name) hostNames.insert(#name);
#define ORLIT_HOST_UNDERSCORE_ENTRY(name) hostNames.insert(#name);
#include "orlit/plugin/hostEntryPoints.inc"
    ASSERT_EQ(hostNames.size(), 607u);

    const std::set<std::string> names = exportedNames(ORLIT_TEST_PLUGIN);
    std::set<std::string> found;
    for (const std::string& name : names) {
        if (linkerMarkers.count(name) != 0)
            continue;
        EXPECT_EQ(hostNames.count(name), 0u) << "a host entry variable is exported: " << name;
        EXPECT_EQ(entryPoints.count(name), 1u) << "exported but not an entry point: " << name;
        found.insert(name);
    }
    for (const std::string& name : entryPoints)
        EXPECT_EQ(found.count(name), 1u) << "entry point not exported: " << name;
}

TEST(HostSessionTest, StartInitEveryQueryAndEnd) {
    // The whole life of the plug-in in one host, every returned text released with delete[] as the host
    // does; a leak, a double or mismatched release shows under AddressSanitizer.
    for (int edition : {-1, 1}) {
        SCOPED_TRACE("edition " + std::to_string(edition));
        HostInit host;
        host.edition = edition;
        host.xml = true;
        StartedPlugin started(host);
        ASSERT_TRUE(started.ready());
        LoadedPlugin& plugin = started.plugin();

        int auxiliary[4] = {1, 2, 3, 4};
        int reply[4] = {0, 0, 0, 0};
        EXPECT_EQ(plugin.simMessage(0, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(plugin.simMessage(42, auxiliary, auxiliary, reply), nullptr);

        char* title = nullptr;
        char* text = plugin.orlitPlugin_getAboutStr(&title);
        ASSERT_NE(title, nullptr);
        ASSERT_NE(text, nullptr);
        delete[] title;
        delete[] text;

        const char* const names[] = {"", "x.ttt", "x.qxm", "qxs", "x.simscene.xml", "x.TTM"};
        for (int key = -2; key <= 20; ++key) {
            plugin.orlitPlugin_getIntVal(key);
            plugin.orlitPlugin_getBoolVal(key);
            for (const char* name : names) {
                plugin.orlitPlugin_getIntVal_str(key, name);
                plugin.orlitPlugin_getBoolVal_str(key, name);
            }
            // Two answers for one key are separate arrays: releasing one leaves the other whole.
            char* first = plugin.orlitPlugin_getStringVal(key);
            char* second = plugin.orlitPlugin_getStringVal(key);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_NE(first, second);
            const std::string kept(second);
            delete[] first;
            EXPECT_EQ(std::string(second), kept);
            delete[] second;
            for (int index = -1; index <= 3; ++index)
                takeText(plugin.orlitPlugin_getStringVal_int(key, index));
        }
        plugin.simMessage(0, nullptr, nullptr, nullptr);
    }
}

}  // namespace
