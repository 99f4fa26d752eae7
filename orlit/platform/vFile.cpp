/*
 * Wraps one Qt file object for streaming access and adds static helpers that work on a path alone.
 * Paths pass a check that Qt's encoding can carry them; then either Qt acts on the converted form
 * or the platform layer on the original bytes. An opened object holds a descriptor that the
 * platform layer opened and Qt adopted. The file pointer is owned by the object and may be null
 * after a failed opening, so the instance methods that use the file test it first.
 */
#include "orlit/platform/vFile.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdio>

#include "orlit/platform/vFileFinder.h"
#include "orlit/platform/vLocalPath.h"
#include "orlit/platform/vPlatform.h"

namespace {

// Opens `file` read-only through a descriptor opened without waiting, so that a FIFO or a device that
// appeared at the path neither blocks the opening nor a read.
bool openForReading(QFile& file, const std::string& path) {
    const int fd = VPlatform::openForReading(path.c_str());
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    // Qt takes over the descriptor only when its open succeeds; until then it belongs to this
    // function and would leak on this path.
    VPlatform::closeDescriptor(fd);
    return false;
}

// Opens `file` for writing (and reading) through a descriptor of the platform layer, which never takes the
// place of standard input, output or error.
bool openForWriting(QFile& file, const std::string& path, QIODevice::OpenMode mode) {
    // The test on `mode` also holds for ReadWrite, which contains the ReadOnly bit, so a file
    // opened both ways gets a descriptor that can be read.
    const int fd = VPlatform::openForWriting(path.c_str(), (mode & QIODevice::ReadOnly) != 0);
    if (fd < 0)
        return false;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    VPlatform::closeDescriptor(fd);
    return false;
}

}  // namespace

VFile::VFile(const std::string& pathAndFilename, unsigned short flags, bool dontThrow)
    : _pathAndFilename(pathAndFilename) {
    QString qtPath;
    const bool representable = VLocalPath::toQtPath(pathAndFilename, qtPath);
    _theFile = new QFile(qtPath);
    const bool write = (flags & CREATE_WRITE) != 0;
    const bool read = (flags & READ) != 0;
    // A folder that cannot be made is not reported on its own: the opening below fails instead.
    if (representable && write)
        VLocalPath::makeFolders(VLocalPath::folderOf(pathAndFilename));
    QIODevice::OpenMode mode = QIODevice::NotOpen;
    // For example, CREATE_WRITE | READ is 5 and gives ReadWrite, while SHARE_DENY_NONE alone is 8,
    // sets neither access bit and leaves NotOpen.
    if (write && read)
        mode = QIODevice::ReadWrite | QIODevice::Truncate;
    else if (write)
        mode = QIODevice::WriteOnly | QIODevice::Truncate;
    else if (read)
        mode = QIODevice::ReadOnly;
    // Without an access flag the opening fails; Qt is not asked, since it would only warn on stderr.
    const bool usable = representable && !pathAndFilename.empty() && mode != QIODevice::NotOpen;
    const bool opened =
        usable && (mode == QIODevice::ReadOnly ? openForReading(*_theFile, pathAndFilename)
                                               : openForWriting(*_theFile, pathAndFilename, mode));
    if (!opened) {
        // A constructor that throws never reaches its destructor, so the file object must be freed
        // here; the null pointer also marks the failure for callers in no-throw mode.
        delete _theFile;
        _theFile = nullptr;
        if (dontThrow)
            return;
        throw std::exception();
    }
    // Qt does not empty a file it adopts by descriptor, whatever Truncate says in `mode`, so the
    // old content is cut here.
    if (write)
        _theFile->resize(0);
}

VFile::VFile(const std::string& pathAndFilename) : _pathAndFilename(pathAndFilename) {
    QString qtPath;
    const bool representable = VLocalPath::toQtPath(pathAndFilename, qtPath);
    _theFile = new QFile(qtPath);
    // Qt's exists() follows symlinks, so a link whose target is gone counts as nothing and throws
    // too. On success the file object is kept, unopened.
    if (!representable || pathAndFilename.empty() || !_theFile->exists()) {
        delete _theFile;
        _theFile = nullptr;
        throw std::exception();
    }
}

VFile::~VFile() {
    delete _theFile;
}

void VFile::close() {
    // The Qt object outlives the closing, so getFile() stays non-null until destruction.
    if (_theFile != nullptr)
        _theFile->close();
}

bool VFile::flush() {
    return _theFile != nullptr && _theFile->flush();
}

int64_t VFile::getLength() const {
    return _theFile != nullptr ? static_cast<int64_t>(_theFile->size()) : 0;
}

QFile* VFile::getFile() const {
    return _theFile;
}

std::string VFile::getPathAndFilename() const {
    return _pathAndFilename;
}

void VFile::eraseFile(const std::string& path) {
    try {
        QString qtPath;
        // The result of the removal is dropped, so callers cannot tell a refusal from a success. A
        // symlink is removed itself, not its target.
        if (!path.empty() && VLocalPath::toQtPath(path, qtPath))
            QFile::remove(qtPath);
    } catch (const std::exception& e) {
        reportAndHandleFileExceptionError(e);
    }
}

bool VFile::doesFileExist(const std::string& path) {
    return _doesFileOrFolderExist(path, false);
}

bool VFile::isRegularFile(const std::string& path) {
    // The converted text is needed only to learn whether the encoding can carry the path; the
    // platform call takes the original bytes.
    QString unused;
    return !path.empty() && VLocalPath::toQtPath(path, unused) &&
           VPlatform::entryKind(path.c_str(), true) == VPlatform::EntryKind::file;
}

bool VFile::doesFolderExist(const std::string& path) {
    return _doesFileOrFolderExist(path, true);
}

bool VFile::_doesFileOrFolderExist(const std::string& path, bool isFolder) {
    // QDir("") would mean the current folder; an empty text names nothing.
    QString qtPath;
    if (path.empty() || !VLocalPath::toQtPath(path, qtPath))
        return false;
    // QDir answers true for folders only, whereas QFile::exists below accepts a folder as well as
    // a file.
    if (isFolder)
        return QDir(qtPath).exists();
    return QFile::exists(qtPath);
}

bool VFile::createFolder(const std::string& path) {
    QString qtPath;
    if (path.empty() || !VLocalPath::toQtPath(path, qtPath))
        return false;
    return QDir().mkdir(qtPath);
}

namespace {

VPlatform::SymlinkPolicy policyOf(VFile::SaveTarget target) {
    // Without a default label, compilers can warn when a new SaveTarget is not handled;
    // sameSizeFile leaves the switch for the final return.
    switch (target) {
        case VFile::SaveTarget::linkTarget:
            return VPlatform::SymlinkPolicy::replaceTarget;
        case VFile::SaveTarget::name:
            return VPlatform::SymlinkPolicy::replaceLink;
        case VFile::SaveTarget::sameSizeFile:
            break;
    }
    return VPlatform::SymlinkPolicy::replaceTargetOfSameSize;
}

}  // namespace

bool VFile::saveWholeFile(const std::string& path, const std::string& bytes, SaveTarget target,
                          bool makeFolders) {
    int unused = 0;
    return saveWholeFile(path, bytes, target, makeFolders, unused);
}

bool VFile::saveWholeFile(const std::string& path, const std::string& bytes, SaveTarget target,
                          bool makeFolders, int& error) {
    QString unused;
    // Set before the checks so that a rejected path already carries a reason. The emptiness test
    // must come first, since back() on an empty string is undefined.
    error = EINVAL;
    // Only the path's own folders are made: a link's target lies where its link says, in a folder that
    // exists or not at all.
    if (path.empty() || path.back() == '/' || !VLocalPath::toQtPath(path, unused))
        return false;
    // Cleared so that a value left by an earlier call is not taken for the cause of a folder
    // failure; if errno is still 0 afterwards, EIO stands in.
    errno = 0;
    if (makeFolders && !VLocalPath::makeFolders(VLocalPath::folderOf(path))) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    // Data and length are passed separately, so zero bytes within the content are saved too.
    return VPlatform::saveFile(path.c_str(), bytes.data(), bytes.size(), policyOf(target),
                               VPlatform::TemporaryKind::unnamedWhereOffered, error);
}

bool VFile::readSmallFile(const std::string& path, size_t maxBytes, std::string& content, bool followLinks) {
    QString unused;
    return !path.empty() && VLocalPath::toQtPath(path, unused) &&
           VPlatform::readSmallRegularFile(path.c_str(), maxBytes, content, followLinks);
}

std::string VFile::errorText(int error) {
    return VPlatform::errorText(error);
}

void VFile::reportAndHandleFileExceptionError(const std::exception& e) {
    std::printf("File exception error: %s\n", e.what());
}

int VFile::eraseFilesWithPrefix(const char* folder, const char* prefix) {
    if (folder == nullptr || prefix == nullptr)
        return 0;
    const std::string wanted(prefix);
    VFileFinder finder;
    // The listing is complete before the first erasure, so removing files does not disturb the
    // loop. An empty `folder` searches the current one.
    finder.searchFilesOrFolders(folder);
    int count = 0;
    for (int i = 0; const SFileOrFolder* item = finder.getFoundItem(i); ++i) {
        // The comparison is case-sensitive and clamps to the name's length: with prefix "log",
        // "log1.txt" matches but "lo" and "Log1.txt" do not.
        if (item->isFile && item->name.compare(0, wanted.size(), wanted) == 0) {
            eraseFile(item->path);
            ++count;
        }
    }
    return count;
}
