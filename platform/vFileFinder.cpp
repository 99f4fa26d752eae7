#include "platform/vFileFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/vLocalPath.h"
#include "platform/vPlatform.h"

namespace {

constexpr long long kNoTime = 4294967295LL;

enum ListingMode { kFilesWithExtension = 0, kFolders = 1, kFilesAndFolders = 2 };

// Read from the file system itself: Qt's modification times pass through the local time zone, which costs
// several time-zone look-ups per entry. With the folder open (`folder` not -1) each entry is looked up by
// its name alone; otherwise by its whole path.
long long lastWriteTimeOf(int folder, const SFileOrFolder& item) {
    int64_t seconds = 0;
    const bool read = folder >= 0 ? VPlatform::readModificationTimeAt(folder, item.name.c_str(), seconds)
                                  : VPlatform::readModificationTime(item.path.c_str(), seconds);
    if (!read || seconds < 0 || seconds >= kNoTime)
        return kNoTime;
    return seconds;
}

// The local 8-bit bytes of the entry's name, the part of its path after the last '/' (as QFileInfo::fileName
// takes it, without making that QString). Every local encoding of the supported systems keeps ASCII as it
// is, so only names with other characters go through the encoder.
void assignName(const QFileInfo& info, std::string& name) {
    const QString& path = info.filePath();
    const int start = path.lastIndexOf(QLatin1Char('/')) + 1;
    const int length = path.size() - start;
    const QChar* chars = path.constData() + start;
    name.resize(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const ushort unit = chars[i].unicode();
        if (unit >= 0x80) {
            name = VLocalPath::toBytes(info.fileName());
            return;
        }
        name[static_cast<size_t>(i)] = static_cast<char>(unit);
    }
}

// Reads the times of `items`, the entries of the folder `folderText` names. The folder is opened once, so
// that every time is read with a look-up of one name; should it not open (it vanished since the listing),
// each entry is tried by its path.
void readLastWriteTimes(const std::string& folderText, std::vector<SFileOrFolder>& items) {
    const int folder = VPlatform::openFolder(folderText.c_str());
    for (SFileOrFolder& item : items)
        item.lastWriteTime = lastWriteTimeOf(folder, item);
    VPlatform::closeFolder(folder);
}

// True when Qt can turn the wildcard `pattern` into a regular expression, as its folder listing does with a
// name filter. (QRegularExpression::wildcardToRegularExpression exists from Qt 5.12 on.)
bool wildcardPatternIsValid(const QString& pattern) {
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                              QRegularExpression::CaseInsensitiveOption)
        .isValid();
}

}  // namespace

VFileFinder::VFileFinder() = default;

VFileFinder::~VFileFinder() = default;

int VFileFinder::searchFilesWithExtension(const std::string& folder, const std::string& extension) {
    return _searchFilesOrFolders(folder, extension, kFilesWithExtension);
}

int VFileFinder::searchFolders(const std::string& folder) {
    return _searchFilesOrFolders(folder, std::string(), kFolders);
}

int VFileFinder::searchFilesOrFolders(const std::string& folder) {
    return _searchFilesOrFolders(folder, std::string(), kFilesAndFolders);
}

SFileOrFolder* VFileFinder::getFoundItem(int index) {
    if (index < 0 || static_cast<size_t>(index) >= _searchResult.size())
        return nullptr;
    return &_searchResult[static_cast<size_t>(index)];
}

int VFileFinder::_searchFilesOrFolders(const std::string& folder, const std::string& extension, int mode,
                                       bool withTimes) {
    _searchResult.clear();
    QString qtFolder = QStringLiteral(".");
    if (!folder.empty() && !VLocalPath::toQtPath(folder, qtFolder))
        return 0;
    QDir dir(qtFolder);
    QDir::Filters filters = QDir::Hidden;
    if (mode == kFilesWithExtension)
        filters |= QDir::Files;
    else if (mode == kFolders)
        filters |= QDir::Dirs | QDir::NoSymLinks;
    else
        filters |= QDir::Files | QDir::Dirs;
    dir.setFilter(filters);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    if (mode == kFilesWithExtension && !extension.empty()) {
        const QString pattern = QStringLiteral("*.") +
                                QString::fromLocal8Bit(extension.data(), static_cast<int>(extension.size()));
        // Qt matches a name pattern through a regular expression; one that makes none (an unclosed '[')
        // matches nothing, and Qt would print a warning for every entry it tries.
        if (!wildcardPatternIsValid(pattern))
            return 0;
        dir.setNameFilters(QStringList(pattern));
    }

    const QFileInfoList entries = dir.entryInfoList();
    if (entries.isEmpty())
        return 0;
    std::string prefix = folder.empty() ? std::string(".") : folder;
    if (prefix.back() != '/')
        prefix.push_back('/');
    _searchResult.resize(static_cast<size_t>(entries.size()));
    size_t index = 0;
    for (const QFileInfo& info : entries) {
        SFileOrFolder& item = _searchResult[index++];
        assignName(info, item.name);
        item.path.reserve(prefix.size() + item.name.size());
        item.path.assign(prefix).append(item.name);
        item.isFile = !info.isDir();
        item.lastWriteTime = kNoTime;
    }
    if (withTimes)
        readLastWriteTimes(prefix, _searchResult);
    return static_cast<int>(_searchResult.size());
}

std::vector<SFileOrFolder> VFileFinder::_listWithoutTimes(const char* folder) {
    VFileFinder finder;
    if (folder != nullptr)
        finder._searchFilesOrFolders(folder, std::string(), kFilesAndFolders, false);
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
