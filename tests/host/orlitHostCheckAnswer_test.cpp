// orlit-host check-answer, run as the maker of an answer file runs it before publishing: real files in a
// temporary folder, read with the checker's parser and shown with the checker's texts, for the host version
// given after the command; and why a file is no version file, with the failure that a host then prints.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "orlitBuildSettings.h"
#include "orlitHostRun.h"
#include "support/pluginUpdateCheck.h"
#include "support/tempFolder.h"

namespace {

const std::string kMaker = ORLIT_MAKER_WEB_ADDRESS;
const std::string kMiB(1024 * 1024, 'x');
// gzip of kNewVersionAnswer, as a web server's precompressed file holds it
const std::string kGzipAnswer(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x49\x2c\x2e\xb1\x52\x30\x31\x30\x34\x30\x50\x28\x4a\x2d\x33"
    "\xe0\x4a\xce\x48\xcc\x4b\x4f\x55\x48\x03\x8a\xa7\x16\x71\x01\x00\x59\xee\x77\xe3\x1f\x00\x00\x00",
    50);

// The message for a host of 4.0.0 with a revision below 7 that reads "last: 40000 rev7": the
// version is equal and only the revision is higher, which makes it a bug fix. It has no final line
// feed; the caller adds it.
std::string bugFixMessage() {
    return "A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\nRevisions:\nrev7 "
           "fixed "
           "crash\n\nPlease visit " +
           kMaker + " to download the last Vesmara version.";
}

// Composes the whole end of the output as one piece, so a single search also checks the order of
// the console text, the blank line and the string key 9 line. Its heading names no host version,
// unlike the heading for a file that is read.
std::string failure(const std::string& reason) {
    return "What a host prints on its console:\nFailed checking whether this Vesmara version is up-to-date.\n"
           "Please visit " +
           kMaker + " to verify\nthat you are running the last Vesmara version.\nReason: " + reason +
           "\n\nWhat it hands the host's window (string key 9): nothing (an empty message)\n";
}

// check-answer fetches nothing, yet the reason speaks of a server and status 200: it is the text a
// host would print if this file were served to it.
const std::string kNoVersionReason =
    "the answer from updates.vesmara.example (HTTP status 200 \"OK\") is no version file: it holds no valid "
    "\"last:\" line.";

// One run of check-answer. The parts are looked for separately, anywhere in the output and in any
// order; text that has to be adjacent must therefore be in one part. Empty options leave the host
// at version 40000, revision 1.
struct AnswerCase {
    const char* label;
    std::string content;
    QStringList options;  // after the file
    int exitCode;
    std::vector<std::string> outParts;
    std::vector<std::string> absentParts;
};

TEST(OrlitHostCheckAnswerTest, ShowsWhatAHostMakesOfTheFile) {
    // Names version 40000 and revision 1, so it fits only the cases that give no other host
    // numbers.
    const std::string newVersion =
        "What a host of version 40000 (Vesmara V4.0.0), revision 1 prints on its "
        "console:\n" +
        newVersionMessage(kMaker) +
        "\n\nWhat it hands the host's window (string key 9): the same text, at most "
        "once a week\n";
    // Starts in the middle of the heading so that a case can put its own revision in front:
    // "revision 7 " + upToDate checks the number and the verdict together.
    const std::string upToDate =
        "prints on its console:\nThis Vesmara version is up-to-date.\n\nWhat it hands "
        "the host's window (string key 9): nothing (an empty message)\n";
    // The answer is compared with the host's numbers: for "last: 40000 rev7" a host at revision 6
    // gets the bug fix message and one at revision 7 is up to date; for 40100 rev0 a host at 40100
    // revision 0 is up to date too. In the size cases the first line takes 17 bytes, so
    // kMiB.substr(17) makes 1048576 bytes, which are still read, and kMiB.substr(16) makes
    // 1048577, which are not.
    const AnswerCase cases[] = {
        {"a newer version",
         kNewVersionAnswer,
         {},
         0,
         {"Latest version: 40100 (Vesmara V4.1.0), revision 0; with change notes, no revision notes\n",
          newVersion},
         {"Note:"}},
        // the host's numbers: --host-version and --host-revision, else those of orlitPlugin_init
        {"a newer revision",
         "last: 40000 rev7\nrev7 fixed crash\n",
         {"--host-revision", "6"},
         0,
         {"revision 6 prints on its console:\n" + bugFixMessage() + "\n"},
         {}},
        {"the host's own revision",
         "last: 40000 rev7\nrev7 fixed crash\n",
         {"--host-revision=7"},
         0,
         {"revision 7 " + upToDate},
         {}},
        {"the revision given to the plug-in",
         "last: 40000 rev7\nrev7 fixed crash\n",
         {"--revision-nb", "7"},
         0,
         {"revision 7 " + upToDate},
         {}},
        {"a newer host",
         kNewVersionAnswer,
         {"--host-version", "40100", "--host-revision", "0"},
         0,
         {"What a host of version 40100 (Vesmara V4.1.0), revision 0 " + upToDate},
         {}},
        {"a byte-order mark",
         "\xEF\xBB\xBF" + std::string(kNewVersionAnswer),
         {},
         0,
         {"Note: it begins with a UTF-8 byte-order mark.", newVersion},
         {}},
        {"notes that are not UTF-8",
         "last: 40100 rev0\nchange caf\xE9\n",
         {},
         0,
         {"Note: its notes are not valid UTF-8"},
         {}},
        {"precompressed",
         kGzipAnswer,
         {},
         0,
         {"It is gzip-compressed.", "Inflated: 31 bytes\n", newVersion},
         {}},
        // what the checker reads at most: 1 MiB
        {"exactly 1 MiB", "last: 40100 rev0\n" + kMiB.substr(17), {}, 0, {"1048576 bytes\n", "V4.1.0"}, {}},
        // no version file
        {"an HTML page",
         "\n  <!doctype html><html><body>Not found</body></html>\n",
         {},
         1,
         {"This is no version file: it has no \"last:\" line, such as \"last: 40100 rev2\". It looks like an "
          "HTML page",
          failure(kNoVersionReason)},
         {"Latest version"}},
        {"an empty file",
         "",
         {},
         1,
         {"This is no version file: it is empty.\n", failure(kNoVersionReason)},
         {}},
        {"a version in dots",
         "last: 4.1.0 rev0\n",
         {},
         1,
         {"This is no version file: its \"last:\" line is not read.", failure(kNoVersionReason)},
         {"HTML page"}},
        {"a last: line after a space", " last: 40100 rev0\n", {}, 1, {"its \"last:\" line is not read."}, {}},
        // blanks only: empty to the reader, and no HTML page
        {"blanks only", " \n\r\n\t", {}, 1, {"it has no \"last:\" line"}, {"HTML page"}},
        {"one byte over 1 MiB",
         "last: 40100 rev0\n" + kMiB.substr(16),
         {},
         1,
         {"Answer file ", ": more than 1048577 bytes\n", "It is not read within the checker's limits.\n",
          "What it hands the host's window (string key 9): nothing (an empty message)\n"},
         {"V4.1.0"}},
        {"damaged gzip",
         kGzipAnswer.substr(0, 30),
         {},
         1,
         {"It is gzip-compressed.", "It is not read within the checker's limits.\n",
          "What it hands the host's window (string key 9): nothing (an empty message)\n"},
         {"V4.1.0"}},
        // no plug-in is loaded, so none is needed
        {"no plug-in",
         kNewVersionAnswer,
         {"--plugin", "/nonexistent/libsimExtOrlit.so"},
         0,
         {newVersion},
         {}},
    };
    TempFolder folder;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = folder.write("lastVesmaraVersion.txt", c.content);
        const HostRun run =
            runOrlitHost(QStringList{"check-answer", QString::fromStdString(file)} << c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        // Holds for exit code 1 as well: a verdict on a file that could be read, even a bad one,
        // goes to standard output. Standard error is for a file that cannot be read, as the next
        // test shows.
        EXPECT_EQ(run.err, "");
        for (const std::string& part : c.outParts)
            EXPECT_TRUE(contains(run.out, part)) << "missing:\n" << part << "\nin:\n" << run.out;
        for (const std::string& part : c.absentParts)
            EXPECT_FALSE(contains(run.out, part)) << "unexpected \"" << part << "\" in:\n" << run.out;
        // orlitPlugin_init prints "orlit: 1" when a host starts the plug-in, so this prefix in the
        // output would show that check-answer had loaded it.
        EXPECT_FALSE(contains(run.out, "orlit: ")) << "the plug-in was started";
    }
}

// Nothing makes check-answer wait (a FIFO that no one writes to), and a file whose reading fails says why.
TEST(OrlitHostCheckAnswerTest, AFileThatCannotBeRead) {
    TempFolder folder;
    // An ordinary open for reading blocks on a FIFO until a writer comes, so this case would hang
    // if check-answer opened the file that way before looking at its kind.
    const std::string fifo = folder.file("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The content is a valid answer, so the missing permission is the only thing that can make
    // this file fail.
    const std::string locked = folder.write("locked.txt", kNewVersionAnswer);
    ::chmod(locked.c_str(), 0);
    // Each pair is a path and the reason expected at the end of the error line. /proc/self/mem
    // passes as a regular file and fails only at the read: its offset 0 is address 0 of the
    // reading process, which is not mapped, hence the input/output error.
    std::vector<std::pair<std::string, std::string>> cases = {
        {folder.file("missing.txt"), "no such file"},
        {folder.path(), "it is no regular file"},
        {fifo, "it is no regular file"},
        // a regular file of no size whose reading fails
        {"/proc/self/mem", "it cannot be read: Input/output error"},
    };
    // Root may read a file whatever its mode bits say, so the locked file would be read there and
    // the case would not hold. The reason is taken from strerror because its wording belongs to
    // the C library.
    if (::geteuid() != 0)
        cases.push_back({locked, std::strerror(EACCES)});
    // Nothing may reach standard output here, since no verdict was formed; the error line is
    // compared whole, with the path as it was given.
    for (const auto& c : cases) {
        const HostRun run = runOrlitHost({"check-answer", QString::fromStdString(c.first)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "orlit-host: cannot read the answer file " + c.first + ": " + c.second + "\n");
    }
}

}  // namespace
