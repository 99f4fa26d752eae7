/*
 * Forwards a host's calls to a plug-in through the entry points that load() stores in _plugin. The
 * queries and run() check no state, so the caller must have loaded the plug-in successfully first.
 * start() records its outcome in _started, which decides whether end() has anything to do.
 */
#include "host/pluginSession.h"

#include "orlit/platform/vPlatform.h"

PluginSession::~PluginSession() {
    // simEnd is code inside the library, so it must run before the library is closed.
    end();
    if (_library != nullptr)
        VPlatform::closeLibrary(_library);
}

bool PluginSession::load(const std::string& pluginPath) {
    std::string reason;
    _library = VPlatform::openLibrary(pluginPath.c_str(), reason);
    if (_library == nullptr) {
        _error = "cannot load the plug-in " + pluginPath + ": " + reason;
        return false;
    }
    if (const char* missing = findOrlitPluginEntryPoints(_library, &VPlatform::findSymbol, _plugin)) {
        _error = "the plug-in " + pluginPath + " lacks the entry point " + missing;
        VPlatform::closeLibrary(_library);
        // Null keeps the destructor from closing the same library again.
        _library = nullptr;
        // Drops entry points already found, which would point into the unloaded library.
        _plugin = OrlitPluginEntryPoints();
        return false;
    }
    return true;
}

bool PluginSession::start() {
    // Only an answer of 1 counts as started; after 0, end() skips simEnd.
    _started = _plugin.simStart(nullptr, 0) == 1;
    if (!_started)
        _error = "the plug-in refused to start";
    return _started;
}

bool PluginSession::init(const HostDescription& host) {
    return _plugin.orlitPlugin_init(host.xmlEnabled, host.edition, host.versionNb, host.revisionNb,
                                    host.version.c_str(), host.revision.c_str(),
                                    host.serializationVersion.c_str(), host.compiler.c_str(),
                                    host.buildDate.c_str(), host.qtVersion.c_str());
}

void PluginSession::end() {
    if (_started) {
        _plugin.simEnd();
        // Makes a later end() harmless, such as the destructor's after an explicit call.
        _started = false;
    }
}

void PluginSession::about(std::string& title, std::string& text) {
    // Stays null if the plug-in sets no title, which then becomes "".
    char* titleArray = nullptr;
    text = _takeText(_plugin.orlitPlugin_getAboutStr(&titleArray));
    title = _takeText(titleArray);
}

int PluginSession::intVal(int key) {
    return _plugin.orlitPlugin_getIntVal(key);
}

int PluginSession::intValStr(int key, const std::string& name) {
    return _plugin.orlitPlugin_getIntVal_str(key, name.c_str());
}

bool PluginSession::boolVal(int key) {
    return _plugin.orlitPlugin_getBoolVal(key);
}

bool PluginSession::boolValStr(int key, const std::string& name) {
    return _plugin.orlitPlugin_getBoolVal_str(key, name.c_str());
}

std::string PluginSession::stringVal(int key) {
    return _takeText(_plugin.orlitPlugin_getStringVal(key));
}

std::string PluginSession::stringValInt(int group, int index) {
    return _takeText(_plugin.orlitPlugin_getStringVal_int(group, index));
}

void PluginSession::run(int command) {
    _plugin.orlitPlugin_run(command);
}

std::string PluginSession::_takeText(char* text) {
    if (text == nullptr)
        return std::string();
    // Copies up to the first zero byte, and must precede the delete[].
    std::string copy(text);
    delete[] text;
    return copy;
}
