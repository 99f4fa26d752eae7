// Helpers for the tests that load the built plug-in the way the host does (tests registered with
// orlit_add_plugin_test, which passes the paths of the built files as ORLIT_TEST_... definitions).
//
// The plug-in keeps process-wide state (the host entry table, the library handle, the build record), so
// every test case loads it afresh with the platform loader and unloads it at the end, checking that it
// really left the process: each case then starts from the state at load.
//
//   HostFolder host(ORLIT_TEST_HOST_COMPLETE);   // temporary current folder holding libvesmara.so
//   LoadedPlugin plugin;                         // libsimExtOrlit.so, fresh
//   ASSERT_EQ(plugin.simStart(nullptr, 0), 1);
//   ...
//   plugin.simEnd();
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <string>

#include "orlit/platform/vPlatform.h"
#include "orlit/plugin/simExtOrlit.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"

// True when the library `path` is loaded in this process. Asks the loader without loading it.
inline bool isLibraryLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// The host library's file name on this platform, as the plug-in opens it.
inline std::string hostLibraryFileName() {
    return std::string(ORLIT_HOST_LIBRARY_BASE_NAME) + VPlatform::sharedLibrarySuffix();
}

// Sets (or, with null, unsets) an environment variable for the object's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        _hadValue = qEnvironmentVariableIsSet(name);
        _oldValue = qgetenv(name);
        if (value != nullptr)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment() {
        if (_hadValue)
            qputenv(_name, _oldValue);
        else
            qunsetenv(_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* _name;
    bool _hadValue = false;
    QByteArray _oldValue;
};

// A temporary folder, made the current folder, that holds a link to a stand-in host library under the
// host library's file name (or nothing, for a null library). With `deep`, the folder is a nested one whose
// path is longer than 1024 bytes. The previous current folder comes back at the end.
class HostFolder {
public:
    explicit HostFolder(const char* hostLibrary, bool deep = false) {
        _folder = _temp.path();
        if (deep) {
            const std::string part(200, 'd');
            while (_folder.size() <= 1100)
                _folder += "/" + part;
            if (!QDir().mkpath(QString::fromStdString(_folder)))
                ADD_FAILURE() << "cannot create the deep folder";
        }
        if (hostLibrary != nullptr &&
            !QFile::link(QString::fromUtf8(hostLibrary), QString::fromStdString(libraryPath())))
            ADD_FAILURE() << "cannot link " << hostLibrary;
        _previous = QDir::currentPath();
        if (!QDir::setCurrent(QString::fromStdString(_folder)))
            ADD_FAILURE() << "cannot enter " << _folder;
    }
    ~HostFolder() { QDir::setCurrent(_previous); }
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    const std::string& folder() const { return _folder; }
    // The path under which the plug-in opens the host library.
    std::string libraryPath() const { return _folder + "/" + hostLibraryFileName(); }

private:
    TempFolder _temp;
    std::string _folder;
    QString _previous;
};

// The built plug-in, loaded for the object's lifetime with the platform loader; its entry points are the
// members of OrlitPluginEntryPoints (plugin.simStart, plugin.orlitPlugin_init, ...).
class LoadedPlugin : public OrlitPluginEntryPoints {
public:
    LoadedPlugin() {
        EXPECT_FALSE(isLibraryLoaded(ORLIT_TEST_PLUGIN))
            << "the plug-in is still loaded from an earlier case";
        _library = VPlatform::openLibrary(ORLIT_TEST_PLUGIN);
        if (_library == nullptr) {
            ADD_FAILURE() << "cannot load " << ORLIT_TEST_PLUGIN << ": " << dlerror();
            return;
        }
        if (const char* missing = findOrlitPluginEntryPoints(_library, &VPlatform::findSymbol, *this)) {
            ADD_FAILURE() << "the plug-in lacks " << missing;
            _complete = false;
        }
    }
    ~LoadedPlugin() {
        if (_library != nullptr)
            VPlatform::closeLibrary(_library);
        EXPECT_FALSE(isLibraryLoaded(ORLIT_TEST_PLUGIN)) << "the plug-in did not unload";
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool loaded() const { return _library != nullptr && _complete; }

private:
    void* _library = nullptr;
    bool _complete = true;
};

// Copies a caller-owned text and releases it with delete[], as the host does.
inline std::string takeText(char* text) {
    if (text == nullptr) {
        ADD_FAILURE() << "the plug-in answered a null text";
        return "<null>";
    }
    std::string copy(text);
    delete[] text;
    return copy;
}

// The host description that the tests pass unless a case says otherwise.
struct HostInit {
    bool xml = false;
    int edition = -1;
    int versionNb = 40000;
    int revisionNb = 7;
    const char* version = "4.0.0";
    const char* revision = "(rev. 7)";
    const char* serialization = "22";
    const char* compiler = "GCC 12";
    const char* buildDate = "Mar 14 2020";
    const char* qtVersion = "5.15.8";
};

// A plug-in started against the complete stand-in host and initialised with `host`. Ends the plug-in (simEnd)
// before unloading it.
class StartedPlugin {
public:
    explicit StartedPlugin(const HostInit& host = HostInit()) : _hostFolder(ORLIT_TEST_HOST_COMPLETE) {
        if (!_plugin.loaded())
            return;
        StdoutCapture capture;
        _started = _plugin.simStart(nullptr, 0) == 1;
        if (_started)
            _plugin.orlitPlugin_init(host.xml, host.edition, host.versionNb, host.revisionNb, host.version,
                                     host.revision, host.serialization, host.compiler, host.buildDate,
                                     host.qtVersion);
        _initOutput = capture.finish();
        if (!_started)
            ADD_FAILURE() << "the plug-in did not start: " << _initOutput;
    }
    ~StartedPlugin() {
        if (_started)
            _plugin.simEnd();
    }
    StartedPlugin(const StartedPlugin&) = delete;
    StartedPlugin& operator=(const StartedPlugin&) = delete;

    bool ready() const { return _started; }
    LoadedPlugin& plugin() { return _plugin; }
    // What simStart and orlitPlugin_init printed.
    const std::string& initOutput() const { return _initOutput; }

private:
    ScopedEnvironment _version{"ORLIT_STANDIN_VERSION", nullptr};
    HostFolder _hostFolder;
    // Declared after the host folder: the plug-in is unloaded before the folder goes away.
    LoadedPlugin _plugin;
    std::string _initOutput;
    bool _started = false;
};
