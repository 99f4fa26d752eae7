#include "platform/vFileFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/vLocalPath.h"
#include "platform/vPlatform.h"

namespace {

constexpr long long kNoTime = 4294967295LL;

enum ListingMode { kFilesWithExtension = 0, kFolders = 1, kFilesAndFolders = 2 };

// Read from the file system itself: Qt's modification times pass through the local time zone, which costs
// several time-zone look-ups per entry.
long long lastWriteTimeOf(const std::string& path) {
    int64_t seconds = 0;
    if (!VPlatform::readModificationTime(path.c_str(), seconds) || seconds < 0 || seconds >= kNoTime)
        return kNoTime;
    return seconds;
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
    if (mode == kFilesWithExtension && !extension.empty())
        dir.setNameFilters(
            QStringList(QStringLiteral("*.") +
                        QString::fromLocal8Bit(extension.data(), static_cast<int>(extension.size()))));

    const QFileInfoList entries = dir.entryInfoList();
    std::string prefix = folder.empty() ? std::string(".") : folder;
    if (prefix.back() != '/')
        prefix.push_back('/');
    _searchResult.reserve(static_cast<size_t>(entries.size()));
    for (const QFileInfo& info : entries) {
        SFileOrFolder item;
        item.name = VLocalPath::toBytes(info.fileName());
        item.path = prefix + item.name;
        item.isFile = !info.isDir();
        item.lastWriteTime = withTimes ? lastWriteTimeOf(item.path) : kNoTime;
        _searchResult.push_back(std::move(item));
    }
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
