// One host session with the plug-in, as the real host runs it: load the plug-in library, simStart in the
// host's folder, orlitPlugin_init with the host's description, queries, simEnd, unload.
//
// Every text that the plug-in returns is copied into a std::string and released with delete[] at once, so
// callers never hold the plug-in's arrays. Errors are reported by results (false) with a one-line reason.
#pragma once

#include <string>

#include "orlit/plugin/simExtOrlit.h"

// What orlitPlugin_init receives: the host's description of itself.
struct HostDescription {
    bool xmlEnabled = false;
    int edition = -1;
    int versionNb = 40000;
    int revisionNb = 1;
    std::string version = "4.0.0";
    std::string revision = "(rev. 1)";
    std::string serializationVersion = "22";
    std::string compiler;
    std::string buildDate;
    std::string qtVersion;
};

class PluginSession {
public:
    PluginSession() = default;
    // Ends a started session (simEnd) and unloads the plug-in.
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    // Loads the plug-in library and finds its entry points. On failure answers false and sets error().
    bool load(const std::string& pluginPath);

    // simStart; answers whether the plug-in started. The current folder must hold the host library.
    bool start();

    // orlitPlugin_init with the given description (after a successful start).
    bool init(const HostDescription& host);

    // simEnd, once, if the plug-in started; the destructor calls it otherwise.
    void end();

    // orlitPlugin_getAboutStr, with the title and the text released by the session.
    void about(std::string& title, std::string& text);

    int intVal(int key);
    int intValStr(int key, const std::string& name);
    bool boolVal(int key);
    bool boolValStr(int key, const std::string& name);
    std::string stringVal(int key);
    std::string stringValInt(int group, int index);
    // orlitPlugin_run: 4 creates the update checker, 6 runs a check, 5 ends the checker.
    void run(int command);

    const std::string& error() const { return _error; }

private:
    // Copies a caller-owned text from the plug-in and releases it with delete[]; null gives "".
    static std::string _takeText(char* text);

    void* _library = nullptr;
    bool _started = false;
    std::string _error;

    OrlitPluginEntryPoints _plugin;
};
