/*
 * Answers path questions by plain text operations on std::string, loads and closes shared
 * libraries through QLibrary, and starts external programs. The base-name and extension functions
 * both build on the split at the last '/', so a backslash never separates a folder from a name
 * there. A program start turns its texts into a program, a folder and an argument list, checks
 * each, and only then hands them to VPlatform.
 */
#include "orlit/platform/vVarious.h"

#include <QLibrary>
#include <QString>
#include <utility>
#include <vector>

#include "orlit/platform/vLocalPath.h"
#include "orlit/platform/vPlatform.h"
#include "orlit/util/namesAndWords.h"

std::string VVarious::retVal;

namespace {

bool modulePathRead = false;

constexpr size_t kCurrentFolderBufferSize = 2000;

}  // namespace

// The current folder is read at the first call and kept in retVal, so a later change of folder
// does not alter the answer. The fallback "." is kept in the same way and the read is not tried
// again.
std::string VVarious::getModulePath() {
    if (!modulePathRead) {
        char buffer[kCurrentFolderBufferSize];
        if (VPlatform::readCurrentFolder(buffer, sizeof buffer) && buffer[0] != '\0') {
            retVal = buffer;
            // The size test keeps the root folder "/" whole.
            if (retVal.size() > 1 && retVal.back() == '/')
                retVal.pop_back();
        } else {
            retVal = ".";
        }
        modulePathRead = true;
    }
    return retVal;
}

void VVarious::removePathFinalSlashOrBackslash(std::string& path) {
    if (path.empty())
        return;
    const char last = path.back();
    if (last != '/' && last != '\\')
        return;
    // A separator that follows a byte of 0x80 or above stays: in UTF-8, "/tmp/é/" is left as it is
    // while "/tmp/e/" becomes "/tmp/e".
    if (path.size() >= 2 && (static_cast<unsigned char>(path[path.size() - 2]) & 0x80u) != 0)
        return;
    path.pop_back();
}

std::string VVarious::splitPath_path(const std::string& path) {
    if (path.empty())
        return std::string();
    std::string folder = VLocalPath::folderOf(path);
    removePathFinalSlashOrBackslash(folder);
    return folder;
}

std::string VVarious::splitPath_fileBaseAndExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string VVarious::splitPath_fileBase(const std::string& path) {
    const std::string name = splitPath_fileBaseAndExtension(path);
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".profile" gives an empty base.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string VVarious::splitPath_fileExtension(const std::string& path) {
    const std::string name = splitPath_fileBaseAndExtension(path);
    const size_t dot = name.rfind('.');
    // The extension comes without its dot, so "name." and "name" both give an empty text.
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool VVarious::isAbsolutePath(const std::string& path) {
    return !path.empty() && (path[0] == '/' || path[0] == ':');
}

// The caller owns the returned object and gives it back through closeLibrary; a failed load leaves
// nothing to release.
QLibrary* VVarious::openLibrary(const char* name) {
    QLibrary* lib = new QLibrary(QString::fromUtf8(name != nullptr ? name : ""));
    if (lib->load())
        return lib;
    delete lib;
    return nullptr;
}

void VVarious::closeLibrary(QLibrary* lib) {
    if (lib == nullptr)
        return;
    // Deleting a QLibrary does not unload its library, hence the explicit call first.
    lib->unload();
    delete lib;
}

void* VVarious::resolveLibraryFuncName(QLibrary* lib, const char* funcName) {
    if (lib == nullptr || funcName == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(lib->resolve(funcName));
}

namespace {

// The program text of `file`: "@name" means `name` as written, a name without '/' is "./name", any other
// is taken unchanged.
std::string programOf(const std::string& file) {
    if (file.empty())
        return std::string();
    // "@" alone gives an empty program, which executeExternalApplication refuses.
    if (file[0] == '@')
        return file.substr(1);
    if (file.find('/') == std::string::npos)
        return "./" + file;
    return file;
}

// The arguments of a start: the words of `arguments`, each one that the local encoding (UTF-8) carries
// exactly.
bool argumentsOf(const std::string& arguments, std::vector<std::string>& list) {
    QString unused;
    for (std::string& word : tt::splitSpaceSeparatedWords(arguments)) {
        // On false, `list` still holds the words before the refused one.
        if (!VLocalPath::toQtPath(word, unused))
            return false;
        list.push_back(std::move(word));
    }
    return true;
}

}  // namespace

bool VVarious::executeExternalApplication(const char* file, const char* arguments, const char* workingFolder,
                                          int /*showFlag*/) {
    const std::string program = programOf(file != nullptr ? file : "");
    const std::string folder = workingFolder != nullptr ? workingFolder : "";
    // Texts that are not valid in the local encoding start nothing: read as local 8-bit text they would
    // reach the system as other names and bytes.
    QString unused;
    std::vector<std::string> argumentList;
    if (program.empty() || !VLocalPath::toQtPath(program, unused) || !VLocalPath::toQtPath(folder, unused) ||
        !argumentsOf(arguments != nullptr ? arguments : "", argumentList))
        return false;
    return VPlatform::startDetachedProgram(program.c_str(), argumentList, folder.c_str());
}

bool VVarious::copyTextToClipboard(const char* /*text*/) {
    return true;
}
