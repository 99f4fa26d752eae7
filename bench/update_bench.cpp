// The update checker beside its peers.
//
// eventLoopGap: the host's event loop while a check runs against a slow server (another thread, answering
// after 150 ms), measured as the longest gap between the ticks of a 1 ms timer on that loop (counter
// max_gap_ms, to stay under 5 ms); the peer "idle" is the same loop and timer with no check.
//
// The check is started from within the measured loop, so the work that checkForUpdate() does on the host's
// thread counts as a gap like any other. The counter max_gap_ms is the figure to compare between the two
// variants; their wall times only say how long each ran.
//
// endChecker/<row>: how long ending a checker (run command 5) holds the host's thread, 200 ms after its
// request went to each hostile server of the test table (support/hostileServers.h: compression bombs, which
// have ended the check by then, and floods, which keep it pending or keep Qt's network thread busy), beside
// the same end while the request waits on a server of the same protocol that says nothing ("quiet"). The
// goal is 50 ms at most (counter max_ms, the slowest iteration). Only the destruction is timed; each
// iteration has a fresh server, stopped afterwards, so that no flood outlives its iteration.
//
// answerParse: reading a 1 MiB (and a 64 KiB) answer with parseUpdateAnswer, beside a plain split of the
// same text into lines ("lineSplit") and beside CTTUtil::extractLine applied to the whole text
// ("extractLineWholeText"), whose cost grows with the square of the size. The short-line variants
// (argument "lines_<line>") are 1 MiB of one short line repeated: the most lines, and so the most per-line
// work, that a 1 MiB answer can hold; extractLineWholeText is left out there, as it would take minutes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateCheck.h"
#include "orlit/util/ttUtil.h"
#include "support/hostileServers.h"
#include "support/httpFixtureServer.h"
#include "support/testCertificates.h"

namespace {

const char* const kAnswerPath = "/lastVesmaraVersion.txt";

// Runs the event loop with a 1 ms timer until `done` holds (checked on every tick); answers the longest gap
// between two ticks in milliseconds.
double runAndMeasureLongestGap(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        longest = std::max(longest, t - last);
        last = t;
        if (done())
            loop.quit();
    });
    clock.start();
    tick.start(1);
    loop.exec();
    return static_cast<double>(longest) / 1e6;
}

void removeStateFile() {
    QFile::remove(QDir::current().filePath("updtChck.dat"));
}

// A checker's settings: the state file in the current folder, the server at `base`.
SUpdateCheckSettings benchSettings(const std::string& base) {
    return {QDir::current().filePath("updtChck.dat").toStdString(), base, "https://www.vesmara.example", ""};
}

// The longest gap of all iterations, and the median of the iterations' longest gaps.
void reportGaps(benchmark::State& state, std::vector<double> gaps) {
    std::sort(gaps.begin(), gaps.end());
    state.counters["max_gap_ms"] = gaps.empty() ? 0.0 : gaps.back();
    state.counters["median_gap_ms"] = gaps.empty() ? 0.0 : gaps[gaps.size() / 2];
}

void BM_eventLoopGap_orlit(benchmark::State& state) {
    // on its own thread, as a real server is a process of its own
    FixtureServerThread server([](HttpFixtureServer& s) {
        s.setResponse(kAnswerPath, FixtureResponse::answer("last: 40000 rev5\n", 150));
    });
    std::vector<double> gaps;
    for (auto _ : state) {
        removeStateFile();
        CUpdateCheck checker(benchSettings(server.baseAddress()), 12345, "bench", 1, 40000, 5, false, false);
        bool started = false;
        QTimer::singleShot(0, [&] {
            checker.checkForUpdate();
            started = true;
        });
        gaps.push_back(runAndMeasureLongestGap([&] { return started && !checker.isRequestPending(); }));
    }
    reportGaps(state, gaps);
}

void BM_eventLoopGap_idle(benchmark::State& state) {
    std::vector<double> gaps;
    for (auto _ : state) {
        QElapsedTimer span;
        span.start();
        // as long as a check with its 150 ms answer delay takes
        gaps.push_back(runAndMeasureLongestGap([&] { return span.elapsed() >= 155; }));
    }
    reportGaps(state, gaps);
}

// Times the end of a checker 200 ms after it sent its request to a fresh server set up by `serve`.
void measureEnd(benchmark::State& state, const std::function<void(HttpFixtureServer&)>& serve) {
    double slowestMs = 0;
    for (auto _ : state) {
        FixtureServerThread server(serve);
        removeStateFile();
        auto checker = std::make_unique<CUpdateCheck>(benchSettings(server.baseAddress()), 12345, "bench", 1,
                                                      40000, 5, false, false);
        checker->checkForUpdate();
        // long enough for the request to go out and a flood to fill Qt's thread
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QElapsedTimer clock;
        clock.start();
        checker.reset();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        slowestMs = std::max(slowestMs, seconds * 1000);
    }
    state.counters["max_ms"] = slowestMs;
    // what Qt's threads left behind ends with the servers
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// endChecker/orlit/<row> and endChecker/quiet/<row> for every hostile row; rows over HTTPS only where the
// test certificates can be made.
void registerEndCheckerBenchmarks(bool tls) {
    using Serve = std::function<void(HttpFixtureServer&)>;
    auto add = [](const std::string& name, const Serve& serve) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [serve](benchmark::State& state) { measureEnd(state, serve); })
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (const HostileServer& row : hostileServers()) {
        if (row.tls && !tls)
            continue;
        add(std::string("endChecker/orlit/") + row.name,
            [&row](HttpFixtureServer& s) { row.serve(s, kAnswerPath); });
        add(std::string("endChecker/quiet/") + row.name, [&row](HttpFixtureServer& s) {
            if (row.tls)
                s.useTls(TestCertificates::get().trusted, TestCertificates::get().key);
            s.setResponse(kAnswerPath, FixtureResponse::never());
        });
    }
}

std::string makeAnswer(size_t bytes) {
    std::string body = "last: 40100 rev2\n";
    const std::string line = "change filler text of a large answer, one note per line\n";
    while (body.size() + line.size() <= bytes)
        body += line;
    body.resize(bytes, '\n');
    return body;
}

// 1 MiB of `line` repeated (the last copy cut short where it does not fit).
std::string makeShortLineAnswer(const std::string& line) {
    std::string body;
    const size_t bytes = 1 << 20;
    body.reserve(bytes + line.size());
    while (body.size() < bytes)
        body += line;
    body.resize(bytes);
    return body;
}

void parseWithOrlit(benchmark::State& state, const std::string& body) {
    for (auto _ : state)
        benchmark::DoNotOptimize(parseUpdateAnswer(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

void splitLines(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        size_t total = 0;
        size_t start = 0;
        while (start < body.size()) {
            size_t end = body.find('\n', start);
            if (end == std::string::npos)
                end = body.size();
            std::string line = body.substr(start, end - start);
            total += line.size();
            start = end + 1;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

void BM_answerParse_orlit(benchmark::State& state) {
    parseWithOrlit(state, makeAnswer(static_cast<size_t>(state.range(0))));
}

void BM_answerParse_lineSplit(benchmark::State& state) {
    splitLines(state, makeAnswer(static_cast<size_t>(state.range(0))));
}

void BM_answerParse_extractLineWholeText(benchmark::State& state) {
    const std::string body = makeAnswer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = body;
        std::string line;
        size_t total = 0;
        while (CTTUtil::extractLine(text, line))
            total += line.size();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

}  // namespace

BENCHMARK(BM_eventLoopGap_orlit)
    ->Name("eventLoopGap/orlit")
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eventLoopGap_idle)
    ->Name("eventLoopGap/idle")
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_answerParse_orlit)
    ->Name("answerParse/orlit")
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_answerParse_lineSplit)
    ->Name("answerParse/lineSplit")
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_answerParse_extractLineWholeText)
    ->Name("answerParse/extractLineWholeText")
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The checker's state file lies in the first current folder of the process: make that a folder of ours.
    QTemporaryDir moduleFolder;
    QDir::setCurrent(moduleFolder.path());
    QCoreApplication app(argc, argv);
    const bool tls = ScopedTrustedAuthority::usable();
    if (!tls)
        std::fprintf(stderr, "no HTTPS rows: %s\n", TestCertificates::get().error.c_str());
    ScopedTrustedAuthority trust;
    registerEndCheckerBenchmarks(tls);
    const struct {
        const char* name;
        const char* line;
    } shortLines[] = {
        {"lines_a", "a\n"},
        {"lines_x_y", "x y\n"},
        {"lines_rev", "rev\n"},
        {"lines_change_x", "change  x \n"},
    };
    for (const auto& kind : shortLines) {
        const std::string body = makeShortLineAnswer(kind.line);
        benchmark::RegisterBenchmark((std::string("answerParse/orlit/") + kind.name).c_str(), parseWithOrlit,
                                     body)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("answerParse/lineSplit/") + kind.name).c_str(), splitLines,
                                     body)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
