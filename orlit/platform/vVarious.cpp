#include "orlit/platform/vVarious.h"

#include <QLibrary>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "orlit/platform/vPlatform.h"
#include "orlit/util/namesAndWords.h"

std::string VVarious::retVal;

namespace {

bool modulePathRead = false;

constexpr size_t kCurrentFolderBufferSize = 2000;

}  // namespace

std::string VVarious::getModulePath() {
    if (!modulePathRead) {
        char buffer[kCurrentFolderBufferSize];
        if (VPlatform::readCurrentFolder(buffer, sizeof buffer) && buffer[0] != '\0') {
            retVal = buffer;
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
    if (path.size() >= 2 && (static_cast<unsigned char>(path[path.size() - 2]) & 0x80u) != 0)
        return;
    path.pop_back();
}

std::string VVarious::splitPath_path(const std::string& path) {
    if (path.empty())
        return std::string();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    removePathFinalSlashOrBackslash(folder);
    return folder;
}

std::string VVarious::splitPath_fileBaseAndExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string VVarious::splitPath_fileBase(const std::string& path) {
    const std::string name = splitPath_fileBaseAndExtension(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string VVarious::splitPath_fileExtension(const std::string& path) {
    const std::string name = splitPath_fileBaseAndExtension(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool VVarious::isAbsolutePath(const std::string& path) {
    return !path.empty() && (path[0] == '/' || path[0] == ':');
}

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
    lib->unload();
    delete lib;
}

void* VVarious::resolveLibraryFuncName(QLibrary* lib, const char* funcName) {
    if (lib == nullptr || funcName == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(lib->resolve(funcName));
}

bool VVarious::executeExternalApplication(const char* file, const char* arguments, const char* workingFolder,
                                          int /*showFlag*/) {
    const std::string fileText = file != nullptr ? file : "";
    std::string program;
    if (fileText.empty())
        program.clear();
    else if (fileText[0] == '@')
        program = fileText.substr(1);
    else if (fileText.find('/') == std::string::npos)
        program = "./" + fileText;
    else
        program = fileText;
    if (program.empty())
        return false;

    std::string rest = arguments != nullptr ? arguments : "";
    QStringList argumentList;
    std::string word;
    while (tt::extractSpaceSeparatedWord(rest, word))
        argumentList << QString::fromUtf8(word.data(), static_cast<int>(word.size()));

    const QString folder = QString::fromLocal8Bit(workingFolder != nullptr ? workingFolder : "");
    return QProcess::startDetached(QString::fromLocal8Bit(program.data(), static_cast<int>(program.size())),
                                   argumentList, folder);
}

bool VVarious::copyTextToClipboard(const char* /*text*/) {
    return true;
}
