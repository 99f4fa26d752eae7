// orlit-host check-answer and the checker read an answer alike: for every row of the table, the file given
// to check-answer and the same bytes served to a real check (with "Content-Encoding: gzip" for a gzip
// file, as a web server serves a precompressed one) end the same way and print the same lines.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QCoreApplication>
#include <QFile>
#include <string>

#include "orlit/update/updateCheck.h"
#include "orlit/update/updateLimits.h"
#include "orlitBuildSettings.h"
#include "orlitHostRun.h"
#include "support/eventLoop.h"
#include "support/httpFixtureServer.h"
#include "support/pluginUpdateCheck.h"
#include "support/processFigures.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"

namespace {

using End = CUpdateCheck::End;

// Empty until main sets it, before the tests run; checkerPrints keeps the checker's state file in
// this folder.
std::string g_folder;
const std::string kMaker = ORLIT_MAKER_WEB_ADDRESS;

// Compresses in one deflate call: deflateBound is asked after deflateInit2, so the bound covers
// the gzip wrapper that window bits 16 + 15 select, and Z_FINISH has room to end the stream in one
// go. An empty text still gives a complete member of 20 bytes (header 10, data 2, trailer 8), from
// which the test builds its body of empty members.
std::string gzip(const std::string& text, int level = 9) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// What the checker prints for `body` served by `server` (the host runs 4.0.0 rev1), after its first line.
std::string checkerPrints(HttpFixtureServer& server, const std::string& body, bool compressed, End& end) {
    FixtureResponse response = FixtureResponse::answer(body);
    // The failure text for a file that is no version file quotes the status and this phrase, so it
    // has to be the "OK" that check-answer shows.
    response.reasonPhrase = "OK";
    if (compressed)
        response.headers.push_back({"Content-Encoding", "gzip"});
    server.setResponse(kUpdateAnswerPath, response);
    const std::string state = g_folder + "/updtChck.dat";
    // A state file left by the row before would record a check made just now; with one check a
    // day, this row would then send no request.
    QFile::remove(QString::fromStdString(state));
    CUpdateCheck checker(SUpdateCheckSettings{state, server.baseAddress(), kMaker, ""}, 1, "id", 1, 40000, 1,
                         false, false);
    StdoutCapture capture;
    checker.checkForUpdate();
    runEventLoopUntil([&] { return !checker.isRequestPending(); }, 30000);
    end = checker.getLastEnd();
    const std::string printed = capture.finish();
    // substr throws for a start beyond the end, so min turns output shorter than the first line
    // into an empty result.
    return printed.substr(std::min(printed.size(), kCheckingLine.size()));
}

// The lines that check-answer shows as printed on the host's console.
std::string checkAnswerPrints(const HostRun& run) {
    const std::string from = "prints on its console:\n";
    const size_t begin = run.out.find(from);
    const size_t end = run.out.find("\n\nWhat it hands", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return "(none in: " + run.out + ")";
    // The + 1 keeps the first of the two line feeds found at `end`, the one that ends the
    // checker's last line: "console:\nAB\n\nWhat it hands" gives "AB\n".
    return run.out.substr(begin + from.size(), end + 1 - begin - from.size());
}

TEST(CheckAnswerAgreement, CheckAnswerAndTheCheckerEndAndPrintAlike) {
    HttpFixtureServer server;
    ASSERT_TRUE(server.isListening());
    // The checker gets the server's address through its settings, orlit-host through the
    // environment; the failure reason names the server, so both have to know the same one.
    qputenv("ORLIT_UPDATE_SERVER", QByteArray::fromStdString(server.baseAddress()));
    const std::string limit(static_cast<size_t>(updateLimits::kMaxAnswerBytes), 'x');
    std::string emptyMembers;  // a gzip body of empty members: nothing to inflate, ever more to read
    const std::string emptyMember = gzip("");
    // Stops at the first size above the compressed limit, so this body can fail only by its
    // compressed size: its inflated size stays 0.
    while (static_cast<std::int64_t>(emptyMembers.size()) <= updateLimits::kMaxCompressedAnswerBytes)
        emptyMembers += emptyMember;
    // The first line "last: 40100 rev0\n" has 17 bytes, so limit.substr(17) fills the body to
    // exactly the limit and limit.substr(16) to one byte more. `compressed` only sets the header
    // for the checker; check-answer is not told and has to see from the bytes that a file is gzip.
    const struct {
        const char* label;
        std::string body;
        bool compressed;
        End end;
    } rows[] = {
        {"a new version", kNewVersionAnswer, false, End::ANSWERED},
        {"up to date", "last: 40000 rev1\n", false, End::ANSWERED},
        {"a bug fix", "last: 40000 rev7\nrev7 fixed crash\n", false, End::ANSWERED},
        {"a byte-order mark", "\xEF\xBB\xBFlast: 40000 rev7\nrev7 fixed\n", false, End::ANSWERED},
        {"an HTML page", "<!DOCTYPE html>\n<html></html>\n", false, End::NOT_VERSION_FILE},
        {"blanks only", "  \n \r\n", false, End::NOT_VERSION_FILE},
        {"empty", "", false, End::NOT_VERSION_FILE},
        {"exactly the limit", "last: 40100 rev0\n" + limit.substr(17), false, End::ANSWERED},
        {"one byte over the limit", "last: 40100 rev0\n" + limit.substr(16), false, End::TOO_LARGE},
        {"gzip", gzip(kNewVersionAnswer), true, End::ANSWERED},
        {"gzip of an HTML page", gzip("<html></html>\n"), true, End::NOT_VERSION_FILE},
        {"gzip cut short", gzip(kNewVersionAnswer).substr(0, 20), true, End::CORRUPT},
        {"gzip that inflates beyond the limit", gzip("last: 40100 rev0\n" + limit), true, End::TOO_LARGE},
        {"gzip body beyond its own limit", emptyMembers, true, End::TOO_LARGE},
    };
    TempFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        End end = End::NONE;
        const std::string checker = checkerPrints(server, row.body, row.compressed, end);
        EXPECT_EQ(end, row.end) << getUpdateCheckEndName(end);
        const std::string file = folder.write("lastVesmaraVersion.txt", row.body);
        const HostRun run = runOrlitHost({"check-answer", QString::fromStdString(file), "--host-version",
                                          "40000", "--host-revision", "1"});
        // Only ANSWERED maps to exit code 0, whether or not the answer holds news; each other end
        // gives 1.
        EXPECT_EQ(run.exitCode, row.end == End::ANSWERED ? 0 : 1) << run.out << run.err;
        EXPECT_EQ(checkAnswerPrints(run), checker);
    }
    qunsetenv("ORLIT_UPDATE_SERVER");
}

}  // namespace

int main(int argc, char** argv) {
    TempFolder folder;
    g_folder = folder.path();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Runs before the return, while the application object and the state folder, both locals of
    // main, still exist.
    waitForCheckThreadsToEnd();
    return result;
}
