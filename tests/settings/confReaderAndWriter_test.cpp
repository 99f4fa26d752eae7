/*
 * Checks how "name = value" text becomes an ordered set of named entries, how typed getters
 * convert the values, and which bytes are written back. The reading tests put bytes into a
 * temporary folder, load them and pass the instance to entriesOf, which writes it out again, so
 * they depend on the writer as well as the reader. Standard output is part of the tested
 * behaviour: a capture is opened before a call and finished after it, and its text must match
 * exactly. File tests also compare folder listings before and after a write, so that a leftover
 * temporary file shows. Tests that need their own standard output or a size limit fork a child,
 * because such changes would otherwise stay with the test process.
 */
#include "orlit/settings/confReaderAndWriter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/commaLocale.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "support/unprivileged.h"

namespace {

// Compared with the whole captured output, line feed included, so an extra word or a second report
// fails a test. Two refusals under one capture give this text twice.
const char* const kFileException = "File exception error: std::exception\n";

// What an instance holds, in order, as its written file shows it (one text per line, CR LF removed).
std::string entriesOf(CConfReaderAndWriter& conf, const TempFolder& dir) {
    // The output goes into the test's own folder and is removed again below, so the helper can be
    // called repeatedly there without changing later folder listings.
    const std::string out = dir.file("entries.out");
    if (!conf.writeConfiguration(out.c_str()))
        return "<write failed>";
    // A failed write and a missing file give different marker texts, so a failing comparison shows
    // which of the two happened.
    std::string bytes = TempFolder::read(out).value_or("<not written>");
    // Only the pair CR LF becomes '|': "a = 1\r\nb = 2\r\n" turns into "a = 1|b = 2|". A lone CR
    // or LF stays in the text and makes the comparison fail. The search resumes at the replaced
    // place, so each pair is visited once.
    for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos;)
        bytes.replace(at, 2, "|");
    QFile::remove(QString::fromStdString(out));
    return bytes;
}

// Every entry of a folder, hidden ones included: a failed or finished write leaves no temporary file.
QStringList entriesOfFolder(const std::string& folder) {
    // The System filter is needed for FIFOs and for symlinks whose target is missing, which Qt
    // otherwise leaves out. Sorting by name lets the result be compared with a fixed list.
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ConfReading, LinesGiveEntries) {
    struct Case {
        const char* what;
        // A std::string, not a C string, because one case holds zero bytes: it passes the length
        // 14 explicitly, since a plain literal would end at the first zero.
        std::string bytes;
        std::string entries;  // "name = value" lines, each followed by '|'
    };
    const Case cases[] = {
        // the rules of one line
        {"comment cut", "speed = 12 // per second\n", "speed = 12|"},
        {"no spaces needed", "a=1\n", "a = 1|"},
        {"spaces trimmed, inner kept", "   a   =   b  c   \n", "a = b  c|"},
        {"first equals sign separates", "k = x = y\n", "k = x = y|"},
        {"value cut at //", "url = a//b\n", "url = a|"},
        {"comment right after =", "a = // x\n", ""},
        {"comment makes = the last character", "a =// x\n", ""},
        {"name with a space", "my name = x\n", ""},
        {"ignored lines", "=5\na=\na =   \njust text\n// comment only\n\n   \n", ""},
        {"name of spaces only", "   = 5\n", ""},
        // bytes the archive turns or drops
        {"tab before =", "a\t= 1\n", "a = 1|"},
        {"tabs in the value", "x =\tv\tw\t\n", "x = v w|"},
        {"tab inside a name", "a\tb = 1\n", ""},
        {"carriage return inside a line", "a = 1\r2\r\n", "a = 12|"},
        {"carriage returns only as line ends", "a = 1\rb = 2\r", "a = 1b = 2|"},
        {"last line without line feed", "a = 1\nb = 2", "a = 1|b = 2|"},
        {"byte-order mark joins the first name", "\xEF\xBB\xBFn = 1\nb = 2\n", "\xEF\xBB\xBFn = 1|b = 2|"},
        {"zero bytes kept", std::string("a = x\0y\n\0 = 1\n", 14), std::string("a = x\0y|\0 = 1|", 14)},
        {"invalid UTF-8 kept", "n\xFF = \xFE\xC3\n", "n\xFF = \xFE\xC3|"},
        // redefinitions: the last wins and moves to the end
        {"redefined", "a=1\na = 2\n", "a = 2|"},
        {"redefined moves to the end", "a=1\nb=3\na = 2\n", "b = 3|a = 2|"},
        {"redefined twice", "a=1\nb=2\nc=3\na=4\nb=5\na=6\n", "c = 3|b = 5|a = 6|"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        // Each case gets a new folder and a new instance, so no entry of one case can reach the
        // next.
        const std::string file = dir.write("in.txt", c.bytes);
        CConfReaderAndWriter conf;
        // The capture spans both the read and the write inside entriesOf, so an ignored line such
        // as "just text" must not cause a message in either step.
        StdoutCapture capture;
        EXPECT_TRUE(conf.readConfiguration(file.c_str())) << c.what;
        EXPECT_EQ(entriesOf(conf, dir), c.entries) << c.what;
        EXPECT_EQ(capture.finish(), "") << c.what;
    }
}

// Entries from adders and from files share one order and one rule. After the adders the order is
// x, b; the first file appends a and moves b behind it, giving x, a, b; the second appends c and
// moves a to the end, giving x, b, c, a. A redefinition replaces the whole entry, so b loses its
// comment, while x, which no file names, keeps its own.
TEST(ConfReading, SecondFileMergesAndReplaces) {
    TempFolder dir;
    const std::string first = dir.write("first.txt", "a = 1\nb = 2\n");
    const std::string second = dir.write("second.txt", "c = 3\na = 4\n");
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addString("x", "added", "kept comment"));
    ASSERT_TRUE(conf.addString("b", "before", "lost comment"));
    ASSERT_TRUE(conf.readConfiguration(first.c_str()));
    ASSERT_TRUE(conf.readConfiguration(second.c_str()));
    EXPECT_EQ(entriesOf(conf, dir), "x = added // kept comment|b = 2|c = 3|a = 4|");
}

// Many redefinitions in an order that leaves removed entries all over the lists: the result is the one of
// the plain rule (remove the old entry, append the new one), entry by entry.
TEST(ConfReading, ManyRedefinitionsKeepThePlainOrder) {
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> model;
    // Writes one line of the input file and applies the same definition to the model, so the two
    // cannot drift apart. A name is in the model at most once, which is why the search may stop at
    // the first match.
    auto define = [&](const std::string& name, const std::string& value) {
        bytes += name + " = " + value + "\n";
        for (size_t i = 0; i < model.size(); ++i) {
            if (model[i].first == name) {
                model.erase(model.begin() + static_cast<long>(i));
                break;
            }
        }
        model.emplace_back(name, value);
    };
    for (int i = 0; i < 3000; ++i)
        define("n" + std::to_string(i), "v" + std::to_string(i));
    // Redefines the odd numbers from the back, so the old entries vanish from alternating places
    // and the new ones arrive in descending order.
    for (int i = 2999; i >= 0; i -= 2)
        define("n" + std::to_string(i), "w" + std::to_string(i));
    // Multiples of three, odd and even ones alike, so some names are now defined for the third
    // time: n3 goes from v3 to w3 to z3.
    for (int i = 0; i < 3000; i += 3)
        define("n" + std::to_string(i), "z" + std::to_string(i));
    // A few names again and again: the replaced entries soon outnumber the others, so they are dropped
    // while the file is still being read, several times.
    for (int round = 0; round < 1000; ++round)
        for (int k = 0; k < 5; ++k)
            define("r" + std::to_string((k * 3 + round) % 5), std::to_string(round));
    // The file has 3000 + 1500 + 1000 + 5000 = 10500 lines for only 3005 names. In the last loop,
    // each round defines all five r names once, in an order that shifts with the round: round 0
    // gives r0, r3, r1, r4, r2.
    std::string expected;
    for (const auto& entry : model)
        expected += entry.first + " = " + entry.second + "|";

    TempFolder dir;
    CConfReaderAndWriter conf;
    // Added before the read, so the instance holds an entry that is not from the file. It must
    // stay in first place while removed entries around it are dropped.
    ASSERT_TRUE(conf.addRandomLine("// free"));
    ASSERT_TRUE(conf.readConfiguration(dir.write("in.txt", bytes).c_str()));
    EXPECT_EQ(entriesOf(conf, dir), "// free|" + expected);
    std::string value;
    // 2999 is odd but not a multiple of three, so its last value comes from the second loop. n0 is
    // even and a multiple of three, so it is set by the first and third loops only.
    EXPECT_TRUE(conf.getString("n2999", value));
    EXPECT_EQ(value, "w2999");
    EXPECT_TRUE(conf.getString("n0", value));
    EXPECT_EQ(value, "z0");
    // The free-text line is still the entry of the empty name.
    EXPECT_FALSE(conf.addString("", "v", "c"));
}

// One name defined again and again among unique names: the redefinitions gather as removed entries, which
// are dropped in batches while the file is read. The last value wins and takes the last place; every other
// entry keeps its value and its order.
TEST(ConfReading, RedefinitionsOfOneNameAreCompactedWhileReading) {
    std::string bytes;
    std::string expected = "// free|";
    // three redefinitions to each unique name, so that removed entries outnumber the kept ones
    for (int i = 0; i < 3000; ++i) {
        bytes += "same = " + std::to_string(i) + "\n";
        // A unique name follows every third line of "same": i = 2 adds u0, i = 5 adds u1, and i =
        // 2999 adds u999.
        if (i % 3 != 2)
            continue;
        const std::string unique = "u" + std::to_string(i / 3) + " = " + std::to_string(i / 3);
        bytes += unique + "\n";
        // u999 is left out here because its line comes after the final "same = 2999". The
        // surviving entry of "same" therefore stands between u998 and u999, and the tail is
        // appended below in that order.
        if (i < 2999)
            expected += unique + "|";
    }
    bytes += "last = x\n";
    expected += "same = 2999|u999 = 999|last = x|";
    TempFolder dir;
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addRandomLine("// free"));
    ASSERT_TRUE(conf.readConfiguration(dir.write("in.txt", bytes).c_str()));
    EXPECT_EQ(entriesOf(conf, dir), expected);
    int value = 0;
    EXPECT_TRUE(conf.getInteger("same", value));
    EXPECT_EQ(value, 2999);
    // Looks up names from the start, the middle and the end of the list, since an entry that moved
    // during compaction must still be found with its own value.
    for (int i : {0, 1, 341, 342, 683, 999}) {
        EXPECT_TRUE(conf.getInteger(("u" + std::to_string(i)).c_str(), value)) << i;
        EXPECT_EQ(value, i);
    }
    // the index still finds every name after the compaction: an adder refuses each
    EXPECT_FALSE(conf.addString("same", "v", ""));
    EXPECT_FALSE(conf.addString("u500", "v", ""));
    EXPECT_TRUE(conf.addString("new", "v", ""));
}

TEST(ConfReading, LargeInputs) {
    TempFolder dir;
    // a 10 MB line between two ordinary ones
    const std::string big(10 * 1000 * 1000, 'x');
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.readConfiguration(dir.write("big.txt", "a = 1\nk = " + big + "\nb = 2\n").c_str()));
    std::string value;
    EXPECT_TRUE(conf.getString("k", value));
    EXPECT_EQ(value, big);
    EXPECT_TRUE(conf.getString("b", value));
    EXPECT_EQ(value, "2");

    // 100,000 lines, every tenth one redefining an earlier name
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "name" + std::to_string(i % 10 == 9 ? i / 2 : i) + " = " + std::to_string(i) + "\n";
    CConfReaderAndWriter many;
    ASSERT_TRUE(many.readConfiguration(dir.write("many.txt", bytes).c_str()));
    int number = 0;
    EXPECT_TRUE(many.getInteger("name99998", number));
    EXPECT_EQ(number, 99998);
    EXPECT_TRUE(many.getInteger("name49999", number));  // redefined by line 99999
    EXPECT_EQ(number, 99999);
    EXPECT_FALSE(many.getInteger("name99999", number));
}

TEST(ConfReading, FailuresAreReportedAndKeepWhatWasRead) {
    TempFolder dir;
    const std::string good = dir.write("good.txt", "a = 1\n");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("folder"))));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link text is relative, so it is resolved from the folder that holds the link, where no
    // nowhere.txt exists. The next link reaches the FIFO in the same way.
    ASSERT_EQ(symlink("nowhere.txt", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink("fifo", dir.file("linkToFifo").c_str()), 0);

    struct Case {
        const char* what;
        // An empty path stands for a null pointer in the call below. A name that leads to no file
        // fails silently, while something that exists but is not a regular file also prints the
        // exception line.
        std::string path;
        const char* printed;
    };
    const Case cases[] = {
        {"missing file", dir.file("missing.txt"), ""},
        {"dangling symlink", dir.file("dangling"), ""},
        {"null name", std::string(), ""},
        {"folder", dir.file("folder"), kFileException},
        // refused without opening: an opening would wait for a writer
        {"FIFO", fifo, kFileException},
        {"symlink to a FIFO", dir.file("linkToFifo"), kFileException},
        {"device", "/dev/null", kFileException},
    };
    for (const Case& c : cases) {
        CConfReaderAndWriter conf;
        // A successful read comes first, so that the instance holds something the failed read
        // could damage. The entry must still be there at the end of the loop body.
        ASSERT_TRUE(conf.readConfiguration(good.c_str()));
        StdoutCapture capture;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(conf.readConfiguration(c.path.empty() ? nullptr : c.path.c_str())) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(capture.finish(), c.printed) << c.what;
        EXPECT_EQ(entriesOf(conf, dir), "a = 1|") << c.what;
    }
}

TEST(ConfReading, UnreadableFile) {
    TempFolder dir;
    const std::string file = dir.write("secret.txt", "a = 1\n");
    ASSERT_TRUE(giveToUnprivileged(dir.path()));
    ASSERT_TRUE(giveToUnprivileged(file));
    // Mode 0 shuts out the file's owner too, as long as that user is not root. It is set last,
    // after the file has been written and handed over.
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // Root reads whatever the permissions say: the reader runs as a user without privileges.
    EXPECT_EQ(runUnprivileged([&] {
                  CConfReaderAndWriter conf;
                  StdoutCapture capture;
                  // The checks inside are gathered in the report, and its result must be 0 for the
                  // test to pass.
                  ChildReport report;
                  report.expect(!conf.readConfiguration(file.c_str()), "the read fails");
                  report.expect(capture.finish() == kFileException, "the file-exception line is printed");
                  return report.result();
              }),
              0);
}

TEST(ConfGetters, BooleanIntegerFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* value;
        // Each value is put through all three getters, and each conversion has its own verdict.
        // "1" is a number but not a boolean, and "2147483648" is one above the largest int, so it
        // fails as an integer yet converts as a float.
        bool boolOk;
        bool boolValue;
        bool intOk;
        int intValue;
        bool floatOk;
        float floatValue;
    };
    const Case cases[] = {
        // booleans in any case, nothing around them
        {"true", true, true, false, 0, false, 0},
        {"True", true, true, false, 0, false, 0},
        {"FALSE", true, false, false, 0, false, 0},
        {"fAlSe", true, false, false, 0, false, 0},
        {"yes", false, false, false, 0, false, 0},
        {" true", false, false, false, 0, false, 0},
        {"truex", false, false, false, 0, false, 0},
        {"tru", false, false, false, 0, false, 0},
        // numbers: the whole text is the number
        {"1", false, false, true, 1, true, 1.0f},
        {"-2147483648", false, false, true, -2147483648, true, -2147483648.0f},
        {"2147483648", false, false, false, 0, true, 2147483648.0f},
        {"+42", false, false, true, 42, true, 42.0f},
        {"12abc", false, false, false, 0, false, 0},
        {"0.1", false, false, false, 0, true, 0.1f},
        {"-2e3", false, false, false, 0, true, -2000.0f},
        {"1.5e", false, false, false, 0, false, 0},
        {"1 ", false, false, false, 0, false, 0},
        {"inf", false, false, false, 0, true, inf},
        {"-inf", false, false, false, 0, true, -inf},
        {"nan", false, false, false, 0, true, nan},
        {"", false, false, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        CConfReaderAndWriter conf;
        ASSERT_TRUE(conf.addString("v", c.value, ""));
        // Starts as the opposite of the expected value, so a getter that returns true without
        // writing is noticed. In the rows where the conversion fails, the same start value must
        // survive, as must 777 in the two numbers.
        bool b = !c.boolValue;
        const bool bSentinel = b;
        int i = 777;
        float f = 777.0f;
        EXPECT_EQ(conf.getBoolean("v", b), c.boolOk) << "value=\"" << c.value << "\"";
        EXPECT_EQ(b, c.boolOk ? c.boolValue : bSentinel) << "value=\"" << c.value << "\"";
        EXPECT_EQ(conf.getInteger("v", i), c.intOk) << "value=\"" << c.value << "\"";
        EXPECT_EQ(i, c.intOk ? c.intValue : 777) << "value=\"" << c.value << "\"";
        EXPECT_EQ(conf.getFloat("v", f), c.floatOk) << "value=\"" << c.value << "\"";
        const float expected = c.floatOk ? c.floatValue : 777.0f;
        // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(f)) << "value=\"" << c.value << "\"";
        else
            EXPECT_EQ(f, expected) << "value=\"" << c.value << "\"";
    }
    // a missing name, names compared exactly
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addString("Name", "5", ""));
    // The start values show that a lookup that finds nothing leaves its output alone. "name"
    // differs in case and "Name " has a trailing space; neither matches "Name", as the getters do
    // not trim the name they are given.
    std::string s = "untouched";
    int i = 777;
    EXPECT_FALSE(conf.getString("name", s));
    EXPECT_FALSE(conf.getInteger("Name ", i));
    EXPECT_FALSE(conf.getInteger(nullptr, i));
    EXPECT_EQ(s, "untouched");
    EXPECT_EQ(i, 777);
    EXPECT_TRUE(conf.getString("Name", s));
    EXPECT_EQ(s, "5");
}

TEST(ConfGetters, VectorsWriteComponentsAsTheyConvert) {
    struct Case {
        const char* value;
        bool ok;
        int components[3];  // after the call, from {9, 9, 9}
    };
    // A component is stored as soon as its part has converted, so a false result can leave the
    // array half changed. In "1,2 ,3" the 1 is stored, then "2 " fails because of its space,
    // giving {1, 9, 9}. A missing comma stops the work before the part in front of it is stored:
    // "1" changes nothing and "1,2" stores only the 1. In "1,2,3,4" the third part is "3,4", which
    // is no number.
    const Case cases[] = {
        {"1,2,3", true, {1, 2, 3}},
        {"-1,+2,30", true, {-1, 2, 30}},
        // the parts are not trimmed
        {"1, 2, 3", false, {1, 9, 9}},
        {"1,2 ,3", false, {1, 9, 9}},
        // commas missing, first or last
        {"1", false, {9, 9, 9}},
        {",1,2", false, {9, 9, 9}},
        {"1,2", false, {1, 9, 9}},
        {"1,2,", false, {1, 9, 9}},
        {"1,,3", false, {1, 9, 9}},
        // further commas end in the third part
        {"1,2,3,4", false, {1, 2, 9}},
        {"1,x,3", false, {1, 9, 9}},
    };
    for (const Case& c : cases) {
        CConfReaderAndWriter conf;
        ASSERT_TRUE(conf.addString("v", c.value, ""));
        // Both arrays start from the same 9s, and both getters must stop at the same component, so
        // one table serves integers and floats. The values are small whole numbers, which a float
        // holds exactly.
        int ints[3] = {9, 9, 9};
        float floats[3] = {9, 9, 9};
        EXPECT_EQ(conf.getIntVector3("v", ints), c.ok) << "value=\"" << c.value << "\"";
        EXPECT_EQ(conf.getFloatVector3("v", floats), c.ok) << "value=\"" << c.value << "\"";
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ints[k], c.components[k]) << "value=\"" << c.value << "\" component " << k;
            EXPECT_EQ(floats[k], static_cast<float>(c.components[k])) << "value=\"" << c.value << "\" " << k;
        }
    }
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addString("f", "0.5,-1e3,inf", ""));
    float floats[3] = {0, 0, 0};
    EXPECT_TRUE(conf.getFloatVector3("f", floats));
    EXPECT_EQ(floats[0], 0.5f);
    EXPECT_EQ(floats[1], -1000.0f);
    EXPECT_EQ(floats[2], std::numeric_limits<float>::infinity());
}

// The writer's exact bytes, in a locale whose decimal point is a comma.
TEST(ConfWriting, ExactBytes) {
    // Stays in force for the whole test. A writer that followed the locale would put "0,5" for
    // 0.5, and in a vector such a comma could not be told from the separator.
    CommaLocale comma;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addRandomLine("// header"));
    // Floats get up to nine significant digits, without trailing zeros: 0.1f shows as 0.100000001
    // and 1.0f as 1. Nine digits are enough to give the same float back when the text is
    // converted.
    ASSERT_TRUE(conf.addFloat("step", 0.1f, "in metres"));
    ASSERT_TRUE(conf.addFloat("one", 1.0f, ""));
    ASSERT_TRUE(conf.addFloat("half", 0.5f, ""));
    ASSERT_TRUE(conf.addFloat("big", 1e10f, ""));
    ASSERT_TRUE(conf.addFloat("small", -1.5e-7f, ""));
    ASSERT_TRUE(conf.addFloat("negZero", -0.0f, ""));
    ASSERT_TRUE(conf.addFloat("nan", nan, ""));
    ASSERT_TRUE(conf.addFloat("negNan", -nan, ""));
    ASSERT_TRUE(conf.addFloat("inf", inf, ""));
    ASSERT_TRUE(conf.addFloat("negInf", -inf, ""));
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be formed by negating an int literal.
    ASSERT_TRUE(conf.addInteger("int", -2147483647 - 1, "lowest"));
    ASSERT_TRUE(conf.addBoolean("yes", true, ""));
    ASSERT_TRUE(conf.addBoolean("no", false, "c"));
    const float fv[3] = {1.0f, 0.25f, -3e20f};
    const int iv[3] = {1, -2, 300};
    ASSERT_TRUE(conf.addFloatVector3("fv", fv, ""));
    ASSERT_TRUE(conf.addIntVector3("iv", iv, ""));
    // The adder takes the text as it stands, with its outer spaces and the "//". The reader's
    // rules would shorten it: reading this line back would give "keep  this = as".
    ASSERT_TRUE(conf.addString("s", " keep  this = as //is ", ""));
    ASSERT_TRUE(conf.addString("empty", "", ""));
    ASSERT_TRUE(conf.addString("with space", "x", ""));
    ASSERT_TRUE(conf.addRandomLine(""));
    ASSERT_TRUE(conf.addRandomLine("   free text = 1"));

    TempFolder dir;
    const std::string out = dir.file("out.txt");
    StdoutCapture capture;
    ASSERT_TRUE(conf.writeConfiguration(out.c_str()));
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(TempFolder::read(out),
              "// header\r\n"
              "step = 0.100000001 // in metres\r\n"
              "one = 1\r\n"
              "half = 0.5\r\n"
              "big = 1e+10\r\n"
              "small = -1.50000005e-07\r\n"
              "negZero = -0\r\n"
              "nan = nan\r\n"
              "negNan = -nan\r\n"
              "inf = inf\r\n"
              "negInf = -inf\r\n"
              "int = -2147483648 // lowest\r\n"
              "yes = true\r\n"
              "no = false // c\r\n"
              "fv = 1,0.25,-3.00000006e+20\r\n"
              "iv = 1,-2,300\r\n"
              "s =  keep  this = as //is \r\n"
              "empty = \r\n"
              "with space = x\r\n"
              "\r\n"
              "   free text = 1\r\n");

    // An instance without entries still succeeds. It writes over the long file from above, which
    // must end up empty and not keep its old lines.
    CConfReaderAndWriter nothing;
    ASSERT_TRUE(nothing.writeConfiguration(out.c_str()));
    EXPECT_EQ(TempFolder::read(out), "");
}

TEST(ConfWriting, DuplicatesAreRefused) {
    CConfReaderAndWriter conf;
    EXPECT_TRUE(conf.addInteger("a", 1, "first"));
    // The name alone decides, not the type or the value. The first entry stays complete, so the
    // listing below still shows "a = 1 // first".
    EXPECT_FALSE(conf.addInteger("a", 2, "second"));
    EXPECT_FALSE(conf.addString("a", "x", ""));
    EXPECT_FALSE(conf.addBoolean("a", true, ""));
    const float fv[3] = {1, 2, 3};
    EXPECT_FALSE(conf.addFloatVector3("a", fv, ""));
    EXPECT_TRUE(conf.addInteger("A", 3, ""));
    // the empty name: accepted while no entry has it; free-text lines have it and are never refused
    EXPECT_TRUE(conf.addString("", "v", "empty name"));
    EXPECT_FALSE(conf.addInteger("", 4, ""));
    EXPECT_TRUE(conf.addRandomLine("free"));
    EXPECT_TRUE(conf.addRandomLine("free"));
    TempFolder dir;
    // An entry with an empty name is written as its comment alone: "empty name" appears here,
    // while its value "v" does not.
    EXPECT_EQ(entriesOf(conf, dir), "a = 1 // first|A = 3|empty name|free|free|");

    // however often the index of the names grew, each name is found again and refused a second time
    CConfReaderAndWriter many;
    const int kNames = 20000;
    for (int i = 0; i < kNames; ++i)
        ASSERT_TRUE(many.addInteger(("n" + std::to_string(i)).c_str(), i, ""));
    // Counts the failures instead of asserting on each name, so a broken index gives one message
    // and not thousands. The second addInteger must be refused; if it is accepted, the lookup of
    // existing names has missed the entry.
    int lost = 0;
    for (int i = 0; i < kNames; ++i) {
        const std::string name = "n" + std::to_string(i);
        int value = -1;
        if (!many.getInteger(name.c_str(), value) || value != i || many.addInteger(name.c_str(), 0, ""))
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "names lost of " << kNames;
}

TEST(ConfWriting, RoundTrip) {
    TempFolder dir;
    const std::string file = dir.file("round.txt");
    // The last component is the largest finite float, and "tiny" below is the smallest normal one,
    // so the text form is tested at both ends of the range.
    const float fv[3] = {0.1f, -2.5f, 3.40282347e+38f};
    const int iv[3] = {-7, 0, 2147483647};
    {
        CConfReaderAndWriter conf;
        ASSERT_TRUE(conf.addRandomLine("// written by the test"));
        ASSERT_TRUE(conf.addBoolean("b", true, "flag"));
        ASSERT_TRUE(conf.addInteger("i", -42, ""));
        ASSERT_TRUE(conf.addFloat("f", 0.1f, "in metres"));
        ASSERT_TRUE(conf.addFloat("tiny", 1.17549435e-38f, ""));
        ASSERT_TRUE(conf.addFloatVector3("fv", fv, ""));
        ASSERT_TRUE(conf.addIntVector3("iv", iv, ""));
        ASSERT_TRUE(conf.addString("s", "a = b", ""));
        ASSERT_TRUE(conf.addString("lost name", "x", ""));
        ASSERT_TRUE(conf.addString("lost", "", ""));
        ASSERT_TRUE(conf.addString("cut", "http://x", ""));
        ASSERT_TRUE(conf.writeConfiguration(file.c_str()));
    }
    CConfReaderAndWriter back;
    ASSERT_TRUE(back.readConfiguration(file.c_str()));
    EXPECT_EQ(entriesOf(back, dir),
              "b = true|i = -42|f = 0.100000001|tiny = 1.17549435e-38|"
              "fv = 0.100000001,-2.5,3.40282347e+38|iv = -7,0,2147483647|s = a = b|"
              "cut = http:|");
    bool b = false;
    int i = 0;
    float f = 0;
    float tiny = 0;
    float fvBack[3] = {};
    int ivBack[3] = {};
    EXPECT_TRUE(back.getBoolean("b", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(back.getInteger("i", i));
    EXPECT_EQ(i, -42);
    EXPECT_TRUE(back.getFloat("f", f));
    // Exact equality is meant here and for the vector: the nine written digits identify one float,
    // so no tolerance is needed.
    EXPECT_EQ(f, 0.1f);
    EXPECT_TRUE(back.getFloat("tiny", tiny));
    EXPECT_EQ(tiny, 1.17549435e-38f);
    EXPECT_TRUE(back.getFloatVector3("fv", fvBack));
    EXPECT_TRUE(back.getIntVector3("iv", ivBack));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fvBack[k], fv[k]);
        EXPECT_EQ(ivBack[k], iv[k]);
    }
}

TEST(ConfWriting, ReplacesSafelyAndKeepsSymlinks) {
    TempFolder dir;
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addInteger("a", 1, ""));
    const std::string expected = "a = 1\r\n";

    // missing folders are made
    EXPECT_TRUE(conf.writeConfiguration(dir.file("out/sub/x.cfg").c_str()));
    EXPECT_EQ(TempFolder::read(dir.file("out/sub/x.cfg")), expected);
    EXPECT_EQ(entriesOfFolder(dir.file("out/sub")), QStringList{"x.cfg"});

    // the longest file name: the temporary file beside it still gets a valid name
    const std::string longest = dir.file(std::string(255, 'n'));
    EXPECT_TRUE(conf.writeConfiguration(longest.c_str()));
    EXPECT_EQ(TempFolder::read(longest), expected);
    QFile::remove(QString::fromStdString(longest));

    // an existing file is replaced and keeps its permissions
    const std::string old = dir.write("old.cfg", "old content that is longer\r\n");
    ASSERT_EQ(chmod(old.c_str(), 0640), 0);
    EXPECT_TRUE(conf.writeConfiguration(old.c_str()));
    EXPECT_EQ(TempFolder::read(old), expected);
    struct stat info {};
    ASSERT_EQ(stat(old.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits together with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // a symlink (relative, through a chain, or dangling) stays one; its final target gets the content
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("repo"))));
    const std::string real = dir.write("repo/real.cfg", "old\r\n");
    ASSERT_EQ(symlink("repo/real.cfg", dir.file("link.cfg").c_str()), 0);
    ASSERT_EQ(symlink("link.cfg", dir.file("chain.cfg").c_str()), 0);
    ASSERT_EQ(symlink((dir.path() + "/repo/new.cfg").c_str(), dir.file("dangling.cfg").c_str()), 0);
    struct Case {
        const char* link;
        const char* target;
    };
    const Case links[] = {
        {"link.cfg", "repo/real.cfg"}, {"chain.cfg", "repo/real.cfg"}, {"dangling.cfg", "repo/new.cfg"}};
    for (const Case& c : links) {
        // Removing the target first means that each write must create it anew, so chain.cfg cannot
        // pass on the content left by link.cfg. For dangling.cfg there is nothing to remove, and
        // the result of the call is ignored.
        QFile::remove(QString::fromStdString(dir.file(c.target)));
        EXPECT_TRUE(conf.writeConfiguration(dir.file(c.link).c_str())) << c.link;
        // A rename onto the link's own path would replace the link with a regular file; this check
        // and the next show that the content went to the target instead.
        EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.file(c.link))).isSymLink()) << c.link;
        EXPECT_EQ(TempFolder::read(dir.file(c.target)), expected) << c.link;
    }
    EXPECT_EQ(entriesOfFolder(dir.file("repo")), (QStringList{"new.cfg", "real.cfg"}));
}

TEST(ConfWriting, RefusalsLeaveTheOldFile) {
    TempFolder dir;
    const std::string plain = dir.write("plain.txt", "keep\n");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("folder"))));
    ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
    ASSERT_EQ(symlink("folder", dir.file("linkToFolder").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("newdir/c.txt", dir.file("intoNothing").c_str()), 0);
    // Taken once all the obstacles exist. Each refusal must bring back this same list, so neither
    // a temporary file nor a folder such as "missing" or "newdir" may appear.
    const QStringList before = entriesOfFolder(dir.path());

    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"a folder", dir.file("folder")},
        {"a symlink to a folder", dir.file("linkToFolder")},
        {"a folder that cannot be made", dir.file("plain.txt/sub/x.cfg")},
        {"a symlink loop", dir.file("loop1")},
        {"a FIFO", dir.file("fifo")},
        // only the path's own folders are made: newdir/ stays missing
        {"a dangling link into a folder that does not exist", dir.file("intoNothing")},
        {"a path ending in a slash", dir.file("missing/")},
        {"an empty path", ""},
    };
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addInteger("a", 1, ""));
    for (const Case& c : cases) {
        StdoutCapture capture;
        EXPECT_FALSE(conf.writeConfiguration(c.path.c_str())) << c.what;
        EXPECT_EQ(capture.finish(), kFileException) << c.what;
        EXPECT_EQ(entriesOfFolder(dir.path()), before) << c.what;
        EXPECT_EQ(TempFolder::read(plain), "keep\n") << c.what;
        // The listing of the outer folder does not show what lies inside "folder", so a file
        // wrongly placed there is looked for separately.
        EXPECT_TRUE(entriesOfFolder(dir.file("folder")).isEmpty()) << c.what;
    }
    StdoutCapture capture;
    // Tested outside the table because a std::string path cannot hold a null pointer. It is
    // refused with the same line as an empty path.
    EXPECT_FALSE(conf.writeConfiguration(nullptr));
    EXPECT_EQ(capture.finish(), kFileException);
}

// A folder that the user may not change: a writable file in it is written in place, as a plain write by
// that user would; a read-only one, or a new file, is refused. As a user without privileges, since root
// writes whatever the permissions say.
TEST(ConfWriting, ReadOnlyFolder) {
    TempFolder dir;
    const std::string folder = dir.file("ro");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    const std::string writable = dir.write("ro/x.cfg", "old content, longer than the new one\r\n");
    const std::string readOnly = dir.write("ro/r.cfg", "old\n");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    for (const std::string& path : {dir.path(), folder, writable, readOnly})
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    // Comes after the files are made and handed over, since without root privileges nothing could
    // be created in the folder from here on. The 0555 mode also rules out a temporary file beside
    // the target.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(runUnprivileged([&] {
                  CConfReaderAndWriter conf;
                  conf.addInteger("a", 1, "");
                  ChildReport report;
                  StdoutCapture capture;
                  report.expect(conf.writeConfiguration(writable.c_str()), "the writable file is written");
                  report.expect(!conf.writeConfiguration(readOnly.c_str()), "the read-only file is refused");
                  report.expect(!conf.writeConfiguration((folder + "/new.cfg").c_str()),
                                "no new file is made");
                  // Exactly two lines are expected for three writes: the write in place must print
                  // nothing, although replacing the file by a rename is impossible here.
                  report.expect(capture.finish() == std::string(kFileException) + kFileException,
                                "each refusal prints the file-exception line");
                  return report.result();
              }),
              0);
    EXPECT_EQ(TempFolder::read(writable), "a = 1\r\n");
    EXPECT_EQ(TempFolder::read(readOnly), "old\n");
    EXPECT_EQ(entriesOfFolder(folder), (QStringList{"r.cfg", "x.cfg"}));
}

// A sticky folder that anyone may write, with a file of root's in it that anyone may write: the user may
// not rename over root's file, so it is written in place, as a plain write by that user would, and stays
// root's.
TEST(ConfWriting, AnotherOwnersFileInAStickyFolderIsWrittenInPlace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file that the unprivileged user may write but not replace";
    TempFolder dir;
    // With the sticky bit, a file may be renamed over or removed only by its owner, the folder's
    // owner or root. Mode 0666 on the file below still lets other users write its content.
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const std::string target = dir.write("shared.cfg", "old content, longer\r\n");
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    EXPECT_EQ(runUnprivileged([&] {
                  CConfReaderAndWriter conf;
                  conf.addInteger("a", 1, "");
                  StdoutCapture capture;
                  ChildReport report;
                  report.expect(conf.writeConfiguration(target.c_str()), "the write succeeds");
                  report.expect(capture.finish().empty(), "nothing is printed");
                  return report.result();
              }),
              0);
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(TempFolder::read(target), "a = 1\r\n");
    // The same inode proves that the existing file was written. A new file renamed over it would
    // have another inode and would belong to the unprivileged user.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(entriesOfFolder(dir.path()), QStringList{"shared.cfg"});
}

// The null device and a pipe behind /dev/stdout are written as they are, in a child whose standard output
// is a pipe.
TEST(ConfWriting, DevicesAndStandardOutputAreWritten) {
    CConfReaderAndWriter conf;
    ASSERT_TRUE(conf.addInteger("a", 1, ""));
    StdoutCapture capture;
    EXPECT_TRUE(conf.writeConfiguration("/dev/null"));
    EXPECT_EQ(capture.finish(), "");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Text still waiting in the buffer would be copied into the child by fork, and a flush there
    // would add it to the pipe.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(ends[1], 1) != 1)
            _exit(10);
        close(ends[0]);
        close(ends[1]);
        // _exit ends the child without running the exit handlers or flushing the streams it
        // inherited from the test process. The status carries the result: 0 for a successful
        // write, 1 for a refusal, 10 when the redirection failed.
        _exit(conf.writeConfiguration("/dev/stdout") ? 0 : 1);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the data and would wait for ever.
    close(ends[1]);
    std::string piped;
    char buffer[256];
    // Reads to the end before waiting for the child, so a child with more output than the pipe
    // holds could not get stuck.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        piped.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(piped, "a = 1\r\n");
}

// A bare file name (no '/') is a file of the current folder.
TEST(ConfWriting, BareFileNameIsInTheCurrentFolder) {
    TempFolder dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
    CConfReaderAndWriter conf;
    conf.addInteger("a", 1, "");
    // The results are only stored until the old folder is restored. An assertion that returned
    // early here would leave the process in a temporary folder for the tests that follow.
    const bool first = conf.writeConfiguration("bare.cfg");
    conf.addInteger("b", 2, "");
    const bool second = conf.writeConfiguration("bare.cfg");
    CConfReaderAndWriter back;
    const bool read = back.readConfiguration("bare.cfg");
    QDir::setCurrent(previous);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(read);
    EXPECT_EQ(TempFolder::read(dir.file("bare.cfg")), "a = 1\r\nb = 2\r\n");
    EXPECT_EQ(entriesOfFolder(dir.path()), QStringList{"bare.cfg"});
}

// A file-size limit below the new size: false, the old file intact and the process alive, in a child
// process that keeps the default disposition of SIGXFSZ (which ends a process that writes past the limit).
// The child reports through its exit status and a file of its standard output.
TEST(ConfWriting, FileSizeLimitKeepsTheOldFile) {
    TempFolder dir;
    const std::string target = dir.write("big.cfg", "old\r\n");
    const std::string printed = dir.file("printed.txt");
    // The child's freopen flushes the stream first, so text left in the buffer at the fork would
    // be printed by both processes.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (std::freopen(printed.c_str(), "w", stdout) == nullptr)
            _exit(10);
        signal(SIGXFSZ, SIG_DFL);
        CConfReaderAndWriter conf;
        for (int i = 0; i < 2000; ++i)
            conf.addString(("name" + std::to_string(i)).c_str(), std::string(100, 'v'), "");
        // Far below what the write needs: each line takes 109 bytes plus the digits of its number,
        // 224890 bytes for the 2000 entries. The limit holds for the child only and is set after
        // the entries are built.
        const rlimit limit{50000, 50000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(11);
        const bool written = conf.writeConfiguration(target.c_str());
        // Needed because _exit does not flush: the exception line could stay in the buffer, and
        // printed.txt would be empty.
        std::fflush(stdout);
        // The status is turned round on purpose: a refused write is the expected outcome and gives
        // 0, a reported success gives 1.
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by SIGXFSZ has not exited normally, so this is the check that the writer
    // survived the limit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 10/11: the child could not set up";
    EXPECT_EQ(TempFolder::read(printed), kFileException);
    EXPECT_EQ(TempFolder::read(target), "old\r\n");
    // The partly written temporary file must be gone as well; printed.txt is the child's own
    // output.
    EXPECT_EQ(entriesOfFolder(dir.path()), (QStringList{"big.cfg", "printed.txt"}));
}

}  // namespace
