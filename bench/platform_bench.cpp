// Line reading, folder listing and clock reads of the platform layer, side by side with plain baselines.
//
// Listing: the "qdirEntryInfoList" peer is the bare Qt call with the same filters and order; "qdirWithTimes"
// also takes each entry's path and modification time through Qt, as our records need them.
//
// The fixtures (64 MiB files of 10-, 80- and 4096-byte lines, a folder of 20,000 entries) are made once in a
// temporary folder and removed when the program ends. All runs read from the page cache.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orlit/platform/vArchive.h"
#include "orlit/platform/vDateTime.h"
#include "orlit/platform/vFile.h"
#include "orlit/platform/vFileFinder.h"

namespace {

constexpr long long kLineFileBytes = 64LL << 20;
constexpr int kFolderEntries = 20000;

// The folder is created at the first call and stays owned by the static pointer; callers only
// borrow it and must not delete it.
QTemporaryDir* fixtureFolder() {
    static std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir(QDir::tempPath() + "/orlit-bench-XXXXXX"));
    return folder.get();
}

// Lines of `length` bytes (printable bytes, then CR LF, as the archive writes them), 64 MiB in all; one
// file per length, made on first use.
const std::string& lineFile(int length) {
    // References to map elements stay valid when other lengths are added, so callers can keep the
    // returned path. An empty string marks a length whose file has not been made yet.
    static std::map<int, std::string> paths;
    std::string& path = paths[length];
    if (!path.empty())
        return path;
    path = fixtureFolder()->filePath(QString("lines%1.txt").arg(length)).toStdString();
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    std::string block;
    for (int i = 0; block.size() < (1u << 20); ++i) {
        std::string line = "name" + std::to_string(i) + " = ";
        // Two bytes are left for CR LF, so a length of 80 gives 78 bytes of text. Shorter lines
        // lose part of the prefix: at length 10, "name12345 = " is cut to "name1234". The length
        // must be at least 2, as a negative size would become a huge one in the cast.
        line.resize(static_cast<size_t>(length - 2), 'v');
        // Filling starts behind the longest prefix that the 80-byte lines need, "name13107 = "
        // with 12 characters. Lines of 12 bytes or less are left as they are.
        for (size_t k = line.size() > 12 ? 12 : line.size(); k < line.size(); ++k)
            line[k] = static_cast<char>('a' + k % 26);
        block += line + "\r\n";
    }
    // The block is cut to whole lines so that no line is broken where one copy follows another.
    // For length 10 that is 104857 lines, or 1048570 bytes.
    block.resize((1u << 20) / static_cast<size_t>(length) * static_cast<size_t>(length));
    // Whole blocks are written until at least 64 MiB is reached; with 4096-byte lines that takes
    // exactly 64 of them.
    for (long long written = 0; written < kLineFileBytes; written += static_cast<long long>(block.size()))
        file.write(block.data(), static_cast<qint64>(block.size()));
    return path;
}

// 10,000 ".txt" files, 9,000 ".dat" files with mixed-case names, 1,000 folders.
const std::string& bigFolder() {
    static const std::string path = [] {
        std::string p = fixtureFolder()->filePath("entries").toStdString();
        QDir().mkpath(QString::fromStdString(p));
        for (int i = 0; i < kFolderEntries; ++i) {
            std::string name = i % 3 == 0 ? "Item" : "item";
            // 7919 has no common factor with 20000, so every number from 0 to 19999 occurs once,
            // in scattered order: 0, 7919, 15838, 3757. The listing therefore has real sorting to
            // do, and no two names are equal. The largest product, about 158 million, fits an int.
            name += std::to_string((i * 7919) % kFolderEntries);
            std::string full = p + '/';
            full += name;
            // An index with remainder 19 is odd, so the 1,000 folders are taken from the ".dat"
            // half and the ".txt" half stays complete. Opening the temporary QFile creates an
            // empty file, which is closed again at the end of the statement.
            if (i % 20 == 19)
                QDir().mkdir(QString::fromStdString(full + ".d"));
            else
                QFile(QString::fromStdString(full + (i % 2 == 0 ? ".txt" : ".dat")))
                    .open(QIODevice::WriteOnly);
        }
        return p;
    }();
    return path;
}

// ---- line reading -------------------------------------------------------------------------------------

void BM_readLine_orlit(benchmark::State& state) {
    // The fixture is fetched before the loop, so making it is not timed.
    const std::string& path = lineFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Opening the file and setting up the archive belong to each timed pass. The archive is
        // given the file's address, so it is declared second and destroyed first.
        VFile file(path, VFile::READ | VFile::SHARE_DENY_NONE);
        VArchive archive(&file, VArchive::LOAD);
        // The position lives across all calls of one pass and starts at zero again with each new
        // archive.
        unsigned int position = 0;
        std::string line;
        size_t bytes = 0;
        while (archive.readSingleLine(position, line, false))
            bytes += line.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * kLineFileBytes);
}

// Large blocks split at line feeds with memchr; each line goes into a string without its carriage return.
void BM_readLine_rawBlocks(benchmark::State& state) {
    const std::string& path = lineFile(static_cast<int>(state.range(0)));
    // The buffer is allocated once, outside the timing, and reused by all passes.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string line;
        // Keeps the beginning of a line whose line feed lies in a later block. With 80-byte lines
        // the first block holds 13107 lines and 16 bytes more, and the next block supplies the
        // missing 64. A last line without a line feed would stay here uncounted; the fixtures end
        // every line with one.
        std::string carry;
        size_t bytes = 0;
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
            const char* p = buffer.data();
            const char* end = p + got;
            while (p < end) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (lf == nullptr) {
                    // Appending, not assigning, lets a line stretch over more than two blocks.
                    carry.append(p, static_cast<size_t>(end - p));
                    break;
                }
                line.assign(carry);
                line.append(p, static_cast<size_t>(lf - p));
                carry.clear();
                // The carriage return is looked for after the parts are joined, because it can be
                // the last byte of one block with its line feed first in the next.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                bytes += line.size();
                p = lf + 1;
            }
        }
        std::fclose(f);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * kLineFileBytes);
}

// One byte at a time through QDataStream, with the same byte rules.
void BM_readLine_naiveDataStream(benchmark::State& state) {
    const std::string& path = lineFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        QDataStream stream(&file);
        // The unsigned int limits this reader to files below 4 GiB, far above the fixture size.
        const unsigned int length = static_cast<unsigned int>(file.size());
        unsigned int position = 0;
        size_t bytes = 0;
        std::string line;
        while (position < length) {
            line.clear();
            // Both loops test the position, so a last line without a line feed is still finished
            // and counted.
            while (position < length) {
                qint8 c;
                stream >> c;
                ++position;
                if (c == '\n')
                    break;
                // A carriage return is dropped wherever it stands, not only before a line feed,
                // and a tab becomes one space.
                if (c == '\t')
                    line.push_back(' ');
                else if (c != '\r')
                    line.push_back(static_cast<char>(c));
            }
            bytes += line.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * kLineFileBytes);
}

// ---- folder listing -----------------------------------------------------------------------------------

void BM_listFilesOrFolders_orlit(benchmark::State& state) {
    const std::string& folder = bigFolder();
    for (auto _ : state) {
        // Each pass uses a new finder, so nothing kept in the object from one listing can shorten
        // the next.
        VFileFinder finder;
        benchmark::DoNotOptimize(finder.searchFilesOrFolders(folder));
    }
}

void BM_listFilesWithExtension_orlit(benchmark::State& state) {
    const std::string& folder = bigFolder();
    for (auto _ : state) {
        VFileFinder finder;
        benchmark::DoNotOptimize(finder.searchFilesWithExtension(folder, "txt"));
    }
}

void listWithQDir(benchmark::State& state, QDir::Filters filters, const QStringList& patterns) {
    const QString folder = QString::fromStdString(bigFolder());
    for (auto _ : state) {
        // QDir keeps the list it has read, so one object shared by all passes could answer later
        // ones from memory.
        QDir dir(folder);
        dir.setFilter(filters);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        if (!patterns.isEmpty())
            dir.setNameFilters(patterns);
        benchmark::DoNotOptimize(dir.entryInfoList().size());
    }
}

// What a direct Qt user would write to get the same records: names, paths and modification times.
void listWithQDirAndTimes(benchmark::State& state, QDir::Filters filters, const QStringList& patterns) {
    const QString folder = QString::fromStdString(bigFolder());
    for (auto _ : state) {
        QDir dir(folder);
        dir.setFilter(filters);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        if (!patterns.isEmpty())
            dir.setNameFilters(patterns);
        // Path lengths and times are added up so that each entry's conversion and time query has a
        // result that is used.
        long long sum = 0;
        for (const QFileInfo& info : dir.entryInfoList())
            sum += info.filePath().toLocal8Bit().size() + info.lastModified().toSecsSinceEpoch();
        benchmark::DoNotOptimize(sum);
    }
}

void BM_listFilesOrFolders_qdirWithTimes(benchmark::State& state) {
    // NoDotAndDotDot is not among the filters, so "." and ".." are listed as well; the readdir
    // variant without a suffix keeps them too.
    listWithQDirAndTimes(state, QDir::Files | QDir::Dirs | QDir::Hidden, QStringList());
}

void BM_listFilesWithExtension_qdirWithTimes(benchmark::State& state) {
    // Name filters ignore case unless QDir::CaseSensitive is set, which agrees with the case-blind
    // suffix test of the readdir variant.
    listWithQDirAndTimes(state, QDir::Files | QDir::Hidden, QStringList("*.txt"));
}

void BM_listFilesOrFolders_qdir(benchmark::State& state) {
    listWithQDir(state, QDir::Files | QDir::Dirs | QDir::Hidden, QStringList());
}

void BM_listFilesWithExtension_qdir(benchmark::State& state) {
    listWithQDir(state, QDir::Files | QDir::Hidden, QStringList("*.txt"));
}

struct RawEntry {
    // The sort key is computed once per entry. Sorting 20,000 names takes several hundred thousand
    // comparisons, and each would otherwise have to lower two names.
    std::string lowerName;
    std::string name;
    std::string path;
    bool isFile;
    long long lastWriteTime;
};

// The suffix must be given in lower case, since only the name's characters are lowered. The length
// test comes first because the subtraction in the loop would wrap around for a shorter name.
bool endsWithCaseBlind(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (name.size() < n)
        return false;
    // For "Item12.TXT" and ".txt" the comparison starts at index 6. The cast to unsigned char is
    // needed because tolower is undefined for negative values other than EOF.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// readdir, one fstatat in the open folder for the kind and the time, the same records, and a case-blind
// sort.
void listWithReaddir(benchmark::State& state, bool filesOnly, const char* suffix) {
    const std::string& folder = bigFolder();
    for (auto _ : state) {
        std::vector<RawEntry> entries;
        DIR* dir = opendir(folder.c_str());
        // The descriptor belongs to the directory stream and is closed by closedir, so it must not
        // be closed separately.
        const int fd = dirfd(dir);
        while (dirent* e = readdir(dir)) {
            RawEntry entry;
            entry.name = e->d_name;
            // Names are tested before any file status is read, so the ".txt" listing asks for the
            // status of 10,000 entries and not of all.
            if (suffix != nullptr && !endsWithCaseBlind(entry.name, suffix))
                continue;
            struct stat st;
            // The name is resolved relative to the open folder, without walking the full path
            // again. Flag 0 follows symbolic links, so a link counts as its target; a dangling
            // link or an entry deleted meanwhile is skipped.
            if (fstatat(fd, e->d_name, &st, 0) != 0)
                continue;
            const bool isDir = S_ISDIR(st.st_mode);
            // Sockets, pipes and devices are neither folders nor regular files and are left out.
            if (!isDir && !S_ISREG(st.st_mode))
                continue;
            if (filesOnly && isDir)
                continue;
            entry.path = folder + "/" + entry.name;
            entry.isFile = !isDir;
            entry.lastWriteTime = st.st_mtime;
            entry.lowerName = entry.name;
            for (char& c : entry.lowerName)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            entries.push_back(std::move(entry));
        }
        closedir(dir);
        // std::sort does not keep the order of equal keys, so names differing only in case could
        // come out either way round. The fixture has no such pair.
        std::sort(entries.begin(), entries.end(),
                  [](const RawEntry& a, const RawEntry& b) { return a.lowerName < b.lowerName; });
        benchmark::DoNotOptimize(entries.size());
    }
}

void BM_listFilesOrFolders_readdir(benchmark::State& state) {
    listWithReaddir(state, false, nullptr);
}

void BM_listFilesWithExtension_readdir(benchmark::State& state) {
    // The suffix carries its dot here, while the finder is given the bare extension "txt".
    listWithReaddir(state, true, ".txt");
}

// ---- clocks and calendar ------------------------------------------------------------------------------

void BM_getDaysTo_orlit(benchmark::State& state) {
    int day = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VDateTime::getDaysTo(1970, 1, 1, 2024, 2, day));
        // The day runs from 1 to 29 and back to 1, all valid dates in February 2024, a leap year.
        // The changing argument keeps the call from being reduced to a constant.
        day = day % 29 + 1;
    }
}

void BM_getTimeInMs_orlit(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VDateTime::getTimeInMs());
}

void BM_getOSTimeInMs_orlit(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VDateTime::getOSTimeInMs());
}

void BM_timeViaGetTimeOfDay_orlit(benchmark::State& state) {
    bool ok;
    for (auto _ : state)
        benchmark::DoNotOptimize(VDateTime::_getTimeWithStartInMs_viaGetTimeOfDay(ok));
}

void BM_getSecondsSince1970_orlit(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VDateTime::getSecondsSince1970());
}

}  // namespace

// The argument is the line length in bytes, line end included.
BENCHMARK(BM_readLine_orlit)
    ->Name("readLine/orlit")
    ->Arg(80)
    ->Arg(10)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);
// All three readers take the same lengths, so their rows can be compared one to one; a new length
// has to be added to each of them.
BENCHMARK(BM_readLine_rawBlocks)
    ->Name("readLine/rawBlocks")
    ->Arg(80)
    ->Arg(10)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readLine_naiveDataStream)
    ->Name("readLine/naiveDataStream")
    ->Arg(80)
    ->Arg(10)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesOrFolders_orlit)->Name("listFilesOrFolders/orlit")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesOrFolders_qdir)
    ->Name("listFilesOrFolders/qdirEntryInfoList")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesOrFolders_qdirWithTimes)
    ->Name("listFilesOrFolders/qdirWithTimes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesOrFolders_readdir)
    ->Name("listFilesOrFolders/readdirFstatatSort")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesWithExtension_orlit)
    ->Name("listFilesWithExtension/orlit")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesWithExtension_qdir)
    ->Name("listFilesWithExtension/qdirEntryInfoList")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesWithExtension_qdirWithTimes)
    ->Name("listFilesWithExtension/qdirWithTimes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_listFilesWithExtension_readdir)
    ->Name("listFilesWithExtension/readdirFstatatSort")
    ->Unit(benchmark::kMillisecond);
// These rows set no unit and are reported in nanoseconds, the library's default, as each iteration
// is a single short call.
BENCHMARK(BM_getDaysTo_orlit)->Name("getDaysTo/orlit");
BENCHMARK(BM_getTimeInMs_orlit)->Name("getTimeInMs/orlit");
BENCHMARK(BM_getOSTimeInMs_orlit)->Name("getOSTimeInMs/orlit");
BENCHMARK(BM_timeViaGetTimeOfDay_orlit)->Name("timeViaGetTimeOfDay/orlit");
BENCHMARK(BM_getSecondsSince1970_orlit)->Name("getSecondsSince1970/orlit");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so whatever is left is a mistyped option. The program
    // then ends before any fixture has been made.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removal has to wait until all benchmarks have run, as they share the files. If the selected
    // ones needed no fixture, this call creates the folder and removes it at once.
    fixtureFolder()->remove();
    return 0;
}
