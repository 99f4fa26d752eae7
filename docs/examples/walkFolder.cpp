// Lists the configuration files and the sub-folders of the folder named on the command line.
#include <cstdio>
#include <string>

#include <orlit/platform/vFileFinder.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: walkFolder <folder>\n");
        return 2;
    }
    VFileFinder finder;
    // The files whose name ends in ".conf", in any letter case, sorted by name without regard to case.
    int count = finder.searchFilesWithExtension(argv[1], "conf");
    for (int i = 0; i < count; ++i) {
        const SFileOrFolder* item = finder.getFoundItem(i);
        std::printf("file %s\n", item->name.c_str());
    }
    // A new search replaces the records of the last one; folder listings hold "." and "..".
    count = finder.searchFolders(argv[1]);
    for (int i = 0; i < count; ++i) {
        const std::string& name = finder.getFoundItem(i)->name;
        if (name != "." && name != "..")
            std::printf("folder %s\n", name.c_str());
    }
    std::printf("%d files in all\n", VFileFinder::countFiles(argv[1]));
    return 0;
}
