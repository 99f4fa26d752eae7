// A program of the host family that uses Orlit as an installed package (or a build tree, or a sub-project):
// it writes a two-line file through the utility layer and reads it back, writes and reads a configuration
// file, hashes a name with the update library, and checks the package's version. It has headers of its own
// named like Orlit's (util/, platform/, settings/), found first on its include path: Orlit's headers must
// not pick them up, and its own code must get them.
#include <orlit/orlitVersion.h>
#include <orlit/platform/vArchive.h>
#include <orlit/platform/vFile.h>
#include <orlit/settings/confReaderAndWriter.h>
#include <orlit/update/installationId.h>
#include <orlit/util/tt.h>
#include <orlit/util/ttUtil.h>
#include <platform/vFile.h>
#include <settings/confReaderAndWriter.h>
#include <util/tt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool fail(const char* what) {
    std::printf("consumer: %s\n", what);
    return false;
}

bool linesRoundTrip(const std::string& folder) {
    const std::string path = folder + "/sub/lines.txt";
    {
        VFile file(path, VFile::CREATE_WRITE | VFile::SHARE_EXCLUSIVE);
        VArchive archive(&file, VArchive::STORE);
        archive.writeLine("alpha beta");
        archive.writeLine("gamma");
        archive.close();
        file.close();
    }
    std::string all;
    {
        VFile file(path, VFile::READ | VFile::SHARE_DENY_NONE);
        VArchive archive(&file, VArchive::LOAD);
        unsigned int position = 0;
        std::string line;
        while (archive.readSingleLine(position, line, false))
            all += line + "\n";
        archive.close();
        file.close();
    }
    std::string first;
    std::string word;
    CTTUtil::extractLine(all, first);
    CTTUtil::extractSpaceSeparatedWord(first, word);
    return (word == "alpha" && all == "gamma") || fail("the lines did not come back");
}

bool configurationRoundTrip(const std::string& folder) {
    const std::string path = folder + "/settings.txt";
    {
        CConfReaderAndWriter writer;
        if (!writer.addInteger("answer", 42, "the answer") || !writer.writeConfiguration(path.c_str()))
            return fail("cannot write the configuration");
    }
    CConfReaderAndWriter reader;
    int value = 0;
    return (reader.readConfiguration(path.c_str()) && reader.getInteger("answer", value) && value == 42) ||
           fail("the configuration did not come back");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string folder = argv[1];
    bool ok = linesRoundTrip(folder) && configurationRoundTrip(folder);
    // The number texts of the utility layer, in the classic locale.
    ok = ok && (tt::FNb(0, 1.5f, 2, false) == "1.50" || fail("tt::FNb"));
    // The update library links with its own dependencies (Qt Network, zlib) found by the package.
    ok = ok && (getDjb2Hash("a") == 177670 || fail("unexpected hash"));
    // The package is the version it was asked for.
    ok = ok && (std::strcmp(ORLIT_VERSION_TEXT, argv[2]) == 0 || fail("another version of Orlit"));
    // The consumer's own headers are its own.
    ok = ok && (std::strcmp(consumer::own_util_tt(), "util/tt.h") == 0 &&
                    std::strcmp(consumer::own_platform_vFile(), "platform/vFile.h") == 0 &&
                    std::strcmp(consumer::own_settings_confReaderAndWriter(),
                                "settings/confReaderAndWriter.h") == 0 ||
                fail("the consumer's own headers"));
    if (!ok)
        return 1;
    std::printf("consumer ok\n");
    return 0;
}
