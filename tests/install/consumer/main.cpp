// Writes a two-line file through the installed utility layer, reads it back and checks the lines; links
// the installed update library too.
#include "orlit/platform/vArchive.h"
#include "orlit/platform/vFile.h"
#include "orlit/platform/vQtCompat.h"
#include "orlit/update/installationId.h"
#include "orlit/util/ttUtil.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string path = std::string(argv[1]) + "/sub/lines.txt";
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
    if (word != "alpha" || all != "gamma") {
        std::printf("unexpected: word '%s', rest '%s'\n", word.c_str(), all.c_str());
        return 1;
    }
    // The Qt 5/6 names compile against the Qt the package was built with, without Qt Network.
    if (QString("a,,b").split(',', VQtCompat::kSkipEmptyParts).size() != 2) {
        std::printf("splitting kept empty parts\n");
        return 1;
    }
    // The update library links with its own dependencies (Qt Network, zlib) found by the package.
    if (getDjb2Hash("a") != 177670) {
        std::printf("unexpected hash\n");
        return 1;
    }
    std::printf("consumer ok\n");
    return 0;
}
