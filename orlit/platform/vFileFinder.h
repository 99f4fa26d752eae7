/// @file
/// VFileFinder: the entries of one folder (never its sub-folders), in a case-blind name order.
///
/// A finder holds the records of its last search; a new search replaces them. Hidden entries are always
/// listed; entries that are neither files nor folders (sockets, pipes, devices, dangling symlinks) never are.
/// A symlink counts as what it points to, so one that points to a socket, pipe or device is not listed
/// either. The order compares the names in lower case, code unit by code unit of UTF-16, without regard to
/// the locale; names equal but for case keep the order in which the folder gives them. A folder that is
/// missing or unreadable, or whose path text is not valid in the local encoding, lists nothing: the searches
/// and counts answer 0. Entries whose names the local encoding cannot carry are left out (no path could name
/// them). Nothing here prints or throws.
///
/// Threads: any thread; one finder is used by one thread at a time (a search replaces its records), and the
/// static counts may be called from any thread at any time.
///
///   VFileFinder finder;
///   int n = finder.searchFilesWithExtension("configs", "txt");  // "a.TXT", "b.txt", ... (also ".txt")
///   for (int i = 0; i < n; ++i)
///       load(finder.getFoundItem(i)->path);                    // "configs/a.TXT", ...
#pragma once

#include <string>
#include <vector>

#include "orlit/orlitCoreExport.h"

/// One listed entry.
struct SFileOrFolder {
    std::string name;  ///< the name without its folder (local 8-bit encoding)
    std::string
        path;  ///< the folder text and the name joined by one '/'; an empty folder text stands for "."
    bool isFile = false;  ///< true for everything that is not a folder
    /// Last modification in seconds since 1970-01-01 00:00:00 UTC; 4294967295 when that does not fit 32
    /// unsigned bits or cannot be read.
    long long lastWriteTime = 0;
};

/// The listing of one folder at a time: holds the records of its last search.
class ORLIT_CORE_EXPORT VFileFinder {
public:
    /// What a search lists: the files with an extension (symlinks to files included), the folders ("." and
    /// ".." included, symlinks left out), or every file and folder ("." and ".." included).
    enum class ListingMode { filesWithExtension = 0, folders = 1, filesAndFolders = 2 };

    VFileFinder();
    virtual ~VFileFinder();

    /// Lists the files (symlinks to files included) of `folder` whose name ends, case-blind, in a dot
    /// followed by `extension` (given without its dot; wildcard characters in it act as wildcards); every
    /// file when `extension` is empty. Answers the number found. An extension that makes no valid wildcard
    /// pattern (an unclosed '[', as in "[" or "c[pp") finds nothing: the answer is 0, the folder is not
    /// listed and nothing is printed.
    ///   searchFilesWithExtension(folder, "t[xy]t") finds "a.txt"
    ///   searchFilesWithExtension(folder, "c[pp") == 0
    int searchFilesWithExtension(const std::string& folder, const std::string& extension);

    /// Lists the folders of `folder`, "." and ".." included, symlinks left out. Answers the number found.
    int searchFolders(const std::string& folder);

    /// Lists every file and folder of `folder`, "." and ".." included. Answers the number found.
    int searchFilesOrFolders(const std::string& folder);

    /// The record at `index` of the last search, or null outside 0..count-1. Valid until the next search.
    SFileOrFolder* getFoundItem(int index);

    /// Files of a full listing of `folder`.
    static int countFiles(const char* folder);
    /// Folders of a full listing of `folder` (symlinks to folders included), not counting "." and "..".
    static int countFolders(const char* folder);
    /// Files whose name begins with `prefix`, byte by byte with case; an empty prefix counts every file.
    static int countFilesWithPrefix(const char* folder, const char* prefix);

private:
    /// The counts need no modification times (reading them costs a system call per entry): `withTimes`
    /// false leaves lastWriteTime at 4294967295.
    int _searchFilesOrFolders(const std::string& folder, const std::string& extension, ListingMode mode,
                              bool withTimes = true);
    /// A full listing of `folder` without modification times, as the counts need it; empty for null.
    static std::vector<SFileOrFolder> _listWithoutTimes(const char* folder);

    std::vector<SFileOrFolder> _searchResult;
};
