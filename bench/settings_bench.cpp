// Configuration reading and user-settings look-ups, side by side with inih (the peer "inih") parsing the same
// files with a handler that keeps the last value of each name, as our reader does.
//
// confRead/<lines>: a file of <lines> "name = value" lines (10,000 and 100,000), read from the page cache.
// userSettingsLookUp: one CSimpleUserSettings look-up on a 300-line system/usrset.txt under the module path,
// against inih parsing that file from disk and looking the name up.
//
// The fixtures are made once in a temporary folder, which also becomes the module path (the current folder
// at the first use), and are removed when the program ends.
#include <benchmark/benchmark.h>

#include <ini.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "orlit/platform/vVarious.h"
#include "orlit/settings/confReaderAndWriter.h"
#include "orlit/settings/simpleUserSettings.h"

namespace {

QTemporaryDir* fixtureFolder() {
    static std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir(QDir::tempPath() + "/orlit-bench-XXXXXX"));
    return folder.get();
}

void writeFile(const std::string& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        std::abort();
}

// Lines like a user's settings: names of 10 to 20 characters, short numeric and text values.
std::string settingsLines(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "settingName" + std::to_string(i) + " = ";
        switch (i % 4) {
            case 0:
                bytes += std::to_string(i * 7);
                break;
            case 1:
                bytes += "true";
                break;
            case 2:
                bytes += std::to_string(i) + ".25";
                break;
            default:
                bytes += "some text value " + std::to_string(i);
                break;
        }
        bytes += "\r\n";
    }
    return bytes;
}

const std::string& linesFile(int count) {
    static std::unordered_map<int, std::string> paths;
    std::string& path = paths[count];
    if (path.empty()) {
        path = fixtureFolder()->filePath(QString("lines%1.txt").arg(count)).toStdString();
        writeFile(path, settingsLines(count));
    }
    return path;
}

// The module path is the current folder at its first use: the fixture folder, made current before that.
const std::string& userSettingsFile() {
    static const std::string path = [] {
        const std::string folder = fixtureFolder()->path().toStdString();
        if (chdir(folder.c_str()) != 0 || VVarious::getModulePath() != folder)
            std::abort();
        QDir().mkpath(QString::fromStdString(folder + "/system"));
        std::string p = CSimpleUserSettings::getUserSettingsFilename();
        writeFile(p, settingsLines(300));
        return p;
    }();
    return path;
}

using LastValues = std::unordered_map<std::string, std::string>;

int keepLastValue(void* user, const char* /*section*/, const char* name, const char* value) {
    (*static_cast<LastValues*>(user))[name] = value;
    return 1;
}

void confRead_orlit(benchmark::State& state) {
    const std::string& path = linesFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CConfReaderAndWriter conf;
        if (!conf.readConfiguration(path.c_str()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(conf);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void confRead_inih(benchmark::State& state) {
    const std::string& path = linesFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LastValues values;
        if (ini_parse(path.c_str(), keepLastValue, &values) != 0)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void userSettingsLookUp_orlit(benchmark::State& state) {
    userSettingsFile();
    for (auto _ : state) {
        int value = 0;
        if (!CSimpleUserSettings::getIntegerFromFileDirectly("settingName296", value))
            state.SkipWithError("look-up failed");
        benchmark::DoNotOptimize(value);
    }
}

void userSettingsLookUp_inih(benchmark::State& state) {
    const std::string& path = userSettingsFile();
    for (auto _ : state) {
        LastValues values;
        if (ini_parse(path.c_str(), keepLastValue, &values) != 0)
            state.SkipWithError("parse failed");
        const auto found = values.find("settingName296");
        if (found == values.end())
            state.SkipWithError("look-up failed");
        int value = std::atoi(found->second.c_str());
        benchmark::DoNotOptimize(value);
    }
}

}  // namespace

BENCHMARK(confRead_orlit)->Name("confRead/orlit")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(confRead_inih)->Name("confRead/inih")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(userSettingsLookUp_orlit)->Name("userSettingsLookUp/orlit")->Unit(benchmark::kMicrosecond);
BENCHMARK(userSettingsLookUp_inih)->Name("userSettingsLookUp/inih")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
