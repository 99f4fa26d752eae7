#include "host/pluginSession.h"

#include "platform/vPlatform.h"

namespace {

// Fills `function` with the entry point `name` of `library`; answers whether it was found.
template <typename Function>
bool findEntryPoint(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(VPlatform::findSymbol(library, name));
    return function != nullptr;
}

}  // namespace

PluginSession::~PluginSession() {
    end();
    if (_library != nullptr)
        VPlatform::closeLibrary(_library);
}

bool PluginSession::load(const std::string& pluginPath) {
    _library = VPlatform::openLibrary(pluginPath.c_str());
    if (_library == nullptr) {
        _error = "cannot load the plug-in " + pluginPath;
        return false;
    }
    struct EntryPoint {
        const char* name;
        bool found;
    };
    const EntryPoint entries[] = {
        {"simStart", findEntryPoint(_library, "simStart", _simStart)},
        {"simEnd", findEntryPoint(_library, "simEnd", _simEnd)},
        {"orlitPlugin_init", findEntryPoint(_library, "orlitPlugin_init", _init)},
        {"orlitPlugin_getAboutStr", findEntryPoint(_library, "orlitPlugin_getAboutStr", _getAboutStr)},
        {"orlitPlugin_getIntVal", findEntryPoint(_library, "orlitPlugin_getIntVal", _getIntVal)},
        {"orlitPlugin_getIntVal_str", findEntryPoint(_library, "orlitPlugin_getIntVal_str", _getIntValStr)},
        {"orlitPlugin_getBoolVal", findEntryPoint(_library, "orlitPlugin_getBoolVal", _getBoolVal)},
        {"orlitPlugin_getBoolVal_str",
         findEntryPoint(_library, "orlitPlugin_getBoolVal_str", _getBoolValStr)},
        {"orlitPlugin_getStringVal", findEntryPoint(_library, "orlitPlugin_getStringVal", _getStringVal)},
        {"orlitPlugin_getStringVal_int",
         findEntryPoint(_library, "orlitPlugin_getStringVal_int", _getStringValInt)},
        {"orlitPlugin_run", findEntryPoint(_library, "orlitPlugin_run", _run)},
    };
    for (const EntryPoint& entry : entries) {
        if (!entry.found) {
            _error = "the plug-in " + pluginPath + " lacks the entry point " + entry.name;
            VPlatform::closeLibrary(_library);
            _library = nullptr;
            return false;
        }
    }
    return true;
}

bool PluginSession::start() {
    _started = _simStart(nullptr, 0) == 1;
    if (!_started)
        _error = "the plug-in refused to start";
    return _started;
}

bool PluginSession::init(const HostDescription& host) {
    return _init(host.xmlEnabled, host.edition, host.versionNb, host.revisionNb, host.version.c_str(),
                 host.revision.c_str(), host.serializationVersion.c_str(), host.compiler.c_str(),
                 host.buildDate.c_str(), host.qtVersion.c_str());
}

void PluginSession::end() {
    if (_started) {
        _simEnd();
        _started = false;
    }
}

void PluginSession::about(std::string& title, std::string& text) {
    char* titleArray = nullptr;
    text = _takeText(_getAboutStr(&titleArray));
    title = _takeText(titleArray);
}

int PluginSession::intVal(int key) {
    return _getIntVal(key);
}

int PluginSession::intValStr(int key, const std::string& name) {
    return _getIntValStr(key, name.c_str());
}

bool PluginSession::boolVal(int key) {
    return _getBoolVal(key);
}

bool PluginSession::boolValStr(int key, const std::string& name) {
    return _getBoolValStr(key, name.c_str());
}

std::string PluginSession::stringVal(int key) {
    return _takeText(_getStringVal(key));
}

std::string PluginSession::stringValInt(int group, int index) {
    return _takeText(_getStringValInt(group, index));
}

void PluginSession::run(int command) {
    _run(command);
}

std::string PluginSession::_takeText(char* text) {
    if (text == nullptr)
        return std::string();
    std::string copy(text);
    delete[] text;
    return copy;
}
