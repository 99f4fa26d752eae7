#include "orlit/platform/vFileFinder.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "orlit/platform/vLocalPath.h"
#include "orlit/platform/vPlatform.h"

// The listing reads the folder itself (readdir and one look-up of each entry's name in the open folder)
// and decides with its own rules what is listed, the kind of each entry and the order, the same with every
// Qt (Qt's own folder listing changes between versions: which entries, what a symlink counts as). Only names
// that are not plain ASCII take the way through Qt's strings, for their decoding, the wildcard matching and
// the lower case of the order.
// Asking Qt instead (QDir::entryInfoList with the same filters and order, and each entry's path and
// modification time through QFileInfo) lists a folder of 20,000 entries in 121 to 132 ms where this takes
// 30 to 32 ms, and readdir with one fstatat per entry and a sort, the floor, 33 to 36 ms.

namespace {

using Kind = VPlatform::EntryKind;
using Mode = VFileFinder::ListingMode;

constexpr long long kNoTime = 4294967295LL;

long long timeOf(int64_t seconds) {
    return seconds < 0 || seconds >= kNoTime ? kNoTime : seconds;
}

bool isAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name pattern of a search with an extension: '*.' and the extension, matched case-blind against the
// whole name. An extension of ASCII characters without wildcards is matched here as a case-blind suffix;
// every other case, and every name that is not ASCII, goes through the regular expression Qt makes of the
// pattern (whose case folding also joins, say, 'k' and the Kelvin sign).
class NamePattern {
public:
    // False when the pattern makes no valid regular expression (an unclosed '['): nothing matches it.
    bool set(const std::string& extension) {
        const QString pattern = QStringLiteral("*.") +
                                QString::fromLocal8Bit(extension.data(), static_cast<int>(extension.size()));
        _expression = QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                         QRegularExpression::CaseInsensitiveOption);
        if (!_expression.isValid())
            return false;
        _simple = isAscii(extension) && extension.find_first_of("*?[") == std::string::npos;
        _suffix = "." + extension;
        for (char& c : _suffix)
            c = lowerAscii(c);
        return true;
    }

    // `ascii` tells whether `name` is plain ASCII; `decoded` gives its Qt form.
    template <typename Decoded>
    bool matches(const std::string& name, bool ascii, Decoded decoded) const {
        if (!_simple || !ascii)
            return _expression.match(decoded()).hasMatch();
        if (name.size() < _suffix.size())
            return false;
        const size_t start = name.size() - _suffix.size();
        for (size_t i = 0; i < _suffix.size(); ++i)
            if (lowerAscii(name[start + i]) != _suffix[i])
                return false;
        return true;
    }

private:
    QRegularExpression _expression;
    bool _simple = false;
    std::string _suffix;  // '.' and the extension, in lower case
};

// A listed entry before the sort: the order key is the name in lower case, for ASCII names as bytes and
// for the others as Qt's lower case of the decoded name (code units of UTF-16).
struct Candidate {
    std::string lowerAsciiName;
    QString lowerWideName;  // used when `wide`
    bool wide = false;
    uint32_t entry = 0;  // index in the folder's own order
    bool isFile = false;
    long long lastWriteTime = kNoTime;
};

int compareNames(const Candidate& a, const Candidate& b) {
    if (!a.wide && !b.wide)
        return a.lowerAsciiName.compare(b.lowerAsciiName);
    const auto length = [](const Candidate& c) {
        return c.wide ? static_cast<size_t>(c.lowerWideName.size()) : c.lowerAsciiName.size();
    };
    const auto unit = [](const Candidate& c, size_t i) -> unsigned {
        return c.wide ? c.lowerWideName.at(static_cast<int>(i)).unicode()
                      : static_cast<unsigned char>(c.lowerAsciiName[i]);
    };
    const size_t common = std::min(length(a), length(b));
    for (size_t i = 0; i < common; ++i) {
        const unsigned ua = unit(a, i);
        const unsigned ub = unit(b, i);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return length(a) < length(b) ? -1 : length(a) > length(b) ? 1 : 0;
}

// What an entry is once symlinks are followed, and whether the listing of `mode` takes it: sockets, pipes,
// devices and dangling symlinks never, nor symlinks to sockets, pipes or devices (a symlink counts as what it
// points to); the folder listing leaves every symlink out. The time is the one of the entry looked up with
// symlinks followed, when `withTime`.
bool admit(int folder, const VPlatform::FolderEntry& entry, Mode mode, bool withTime, bool& isFile,
           long long& lastWriteTime) {
    Kind kind = entry.kind;
    VPlatform::EntryStatus status;
    if (kind == Kind::unknown) {
        if (!VPlatform::examineEntryAt(folder, entry.name.c_str(), false, status))
            return false;
        kind = status.kind;
    }
    if (kind == Kind::other)
        return false;
    if (kind == Kind::symlink && mode == Mode::folders)
        return false;
    if (mode == Mode::folders && kind != Kind::folder)
        return false;
    if (mode == Mode::filesWithExtension && kind == Kind::folder)
        return false;
    lastWriteTime = kNoTime;
    if (kind == Kind::symlink) {
        if (!VPlatform::examineEntryAt(folder, entry.name.c_str(), true, status))
            return false;  // points nowhere
        if (status.kind == Kind::other)
            return false;
        if (status.kind == Kind::folder && mode == Mode::filesWithExtension)
            return false;
        isFile = status.kind != Kind::folder;
        lastWriteTime = timeOf(status.modificationSeconds);
        return true;
    }
    isFile = kind != Kind::folder;
    if (withTime && VPlatform::examineEntryAt(folder, entry.name.c_str(), true, status))
        lastWriteTime = timeOf(status.modificationSeconds);
    return true;
}

// The Qt form of a name that is not plain ASCII into `decoded`; false when the local encoding cannot carry
// it (no path could name the entry). The name is decoded after a '/', as Qt decodes it within its path: a
// byte order mark at its start is then a character of the name, not a mark to drop.
bool decodeName(const std::string& name, QString& decoded) {
    QByteArray bytes(static_cast<int>(name.size() + 1), '/');
    std::copy(name.begin(), name.end(), bytes.begin() + 1);
    decoded = QFile::decodeName(bytes);
    if (QFile::encodeName(decoded) != bytes)
        return false;
    decoded.remove(0, 1);
    return true;
}

// What one search asks for.
struct Search {
    Mode mode;
    bool withTimes;
    const NamePattern* pattern;  // null when every name is taken
};

// The entries of the open folder `folder` that `search` takes, in the folder's own order, with their order
// keys.
std::vector<Candidate> candidatesOf(int folder, const std::vector<VPlatform::FolderEntry>& entries,
                                    const Search& search) {
    std::vector<Candidate> candidates;
    candidates.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const VPlatform::FolderEntry& entry = entries[i];
        const bool ascii = isAscii(entry.name);
        QString decoded;
        if (!ascii && !decodeName(entry.name, decoded))
            continue;
        if (search.pattern != nullptr && !search.pattern->matches(entry.name, ascii, [&] {
                return ascii ? QString::fromLatin1(entry.name.data(), static_cast<int>(entry.name.size()))
                             : decoded;
            }))
            continue;
        Candidate candidate;
        if (!admit(folder, entry, search.mode, search.withTimes, candidate.isFile, candidate.lastWriteTime))
            continue;
        candidate.entry = static_cast<uint32_t>(i);
        candidate.wide = !ascii;
        if (ascii) {
            candidate.lowerAsciiName = entry.name;
            for (char& c : candidate.lowerAsciiName)
                c = lowerAscii(c);
        } else {
            candidate.lowerWideName = decoded.toLower();
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

}  // namespace

VFileFinder::VFileFinder() = default;

VFileFinder::~VFileFinder() = default;

int VFileFinder::searchFilesWithExtension(const std::string& folder, const std::string& extension) {
    return _searchFilesOrFolders(folder, extension, ListingMode::filesWithExtension);
}

int VFileFinder::searchFolders(const std::string& folder) {
    return _searchFilesOrFolders(folder, std::string(), ListingMode::folders);
}

int VFileFinder::searchFilesOrFolders(const std::string& folder) {
    return _searchFilesOrFolders(folder, std::string(), ListingMode::filesAndFolders);
}

SFileOrFolder* VFileFinder::getFoundItem(int index) {
    if (index < 0 || static_cast<size_t>(index) >= _searchResult.size())
        return nullptr;
    return &_searchResult[static_cast<size_t>(index)];
}

int VFileFinder::_searchFilesOrFolders(const std::string& folder, const std::string& extension,
                                       ListingMode mode, bool withTimes) {
    _searchResult.clear();
    QString qtFolder;
    if (!folder.empty() && !VLocalPath::toQtPath(folder, qtFolder))
        return 0;
    NamePattern pattern;
    const bool filtered = mode == ListingMode::filesWithExtension && !extension.empty();
    // A pattern that makes no regular expression matches nothing, and Qt would warn for every entry.
    if (filtered && !pattern.set(extension))
        return 0;

    const int handle = VPlatform::openFolder(folder.empty() ? "." : folder.c_str());
    std::vector<VPlatform::FolderEntry> entries;
    // A read that fails part-way keeps the entries read before, as Qt's listing does.
    VPlatform::readFolderEntries(handle, entries);
    std::vector<Candidate> candidates =
        candidatesOf(handle, entries, Search{mode, withTimes, filtered ? &pattern : nullptr});
    VPlatform::closeFolder(handle);

    // Names equal but for case keep the folder's own order.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const int order = compareNames(a, b);
        return order < 0 || (order == 0 && a.entry < b.entry);
    });

    std::string prefix = folder.empty() ? std::string(".") : folder;
    if (prefix.back() != '/')
        prefix.push_back('/');
    _searchResult.resize(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        SFileOrFolder& item = _searchResult[i];
        item.name = std::move(entries[candidate.entry].name);
        item.path.reserve(prefix.size() + item.name.size());
        item.path.assign(prefix).append(item.name);
        item.isFile = candidate.isFile;
        item.lastWriteTime = candidate.lastWriteTime;
    }
    return static_cast<int>(_searchResult.size());
}

std::vector<SFileOrFolder> VFileFinder::_listWithoutTimes(const char* folder) {
    VFileFinder finder;
    if (folder != nullptr)
        finder._searchFilesOrFolders(folder, std::string(), ListingMode::filesAndFolders, false);
    return std::move(finder._searchResult);
}

int VFileFinder::countFiles(const char* folder) {
    const std::vector<SFileOrFolder> items = _listWithoutTimes(folder);
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const SFileOrFolder& item) { return item.isFile; }));
}

int VFileFinder::countFolders(const char* folder) {
    const std::vector<SFileOrFolder> items = _listWithoutTimes(folder);
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const SFileOrFolder& item) {
        return !item.isFile && item.name != "." && item.name != "..";
    }));
}

int VFileFinder::countFilesWithPrefix(const char* folder, const char* prefix) {
    if (prefix == nullptr)
        return 0;
    const std::string wanted(prefix);
    const std::vector<SFileOrFolder> items = _listWithoutTimes(folder);
    return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const SFileOrFolder& item) {
        return item.isFile && item.name.compare(0, wanted.size(), wanted) == 0;
    }));
}
