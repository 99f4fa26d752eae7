// orlit-host: a command-line stand-in for the Vesmara host. It does what the host does with the plug-in, in
// the host's order (load, simStart in the host's folder, orlitPlugin_init, queries, simEnd), and shows the
// answers: the about box, the whole edition profile, the file kinds of names, an update check. Its one
// command that loads no plug-in, check-answer, shows what the update checker makes of an answer file.
//
//   orlit-host [options] about | profile | kind NAME... | check-update | check-answer FILE
//   orlit-host --help | --version
//
// Exit status: 0 on success; 1 when the plug-in cannot be loaded or refuses to start, or when check-answer's
// file cannot be read or is no version file; 2 on a bad command line. Failures print one line on standard
// error (check-answer shows why a file is no version file on standard output).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "host/hostUpdateCommands.h"
#include "host/pluginSession.h"
#include "orlit/orlitVersion.h"
#include "orlit/platform/vPlatform.h"
#include "orlit/plugin/simExtOrlit.h"
#include "orlitBuildSettings.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
    std::string pluginPath;    // empty: beside orlit-host
    std::string hostFolder;    // empty: beside orlit-host
    std::string hostVersion;   // what the stand-in host library answers for parameter 1, if given
    std::string hostRevision;  // ... and for parameter 30
    HostDescription host;
    bool help = false;
    bool version = false;
    std::string command;
    std::vector<std::string> arguments;
};

// ---- Commands ---------------------------------------------------------------------------------------------
// A command's work; `session` is a started and initialised plug-in, or null for a command that loads none.
using CommandFunction = int (*)(PluginSession* session, const Options& options);

constexpr int kAnyNumber = -1;

struct Command {
    const char* name;
    const char* arguments;  // as shown by --help
    const char* summary;
    int minArguments;
    int maxArguments;  // or kAnyNumber
    bool loadsPlugin;
    CommandFunction run;
};

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

const char* editionName(int edition) {
    return edition == 1 ? "Vesmara Lumo" : "the custom compilation";
}

void printHeading(const std::string& heading) {
    std::printf("\n%s\n%s\n", heading.c_str(), std::string(heading.size(), '-').c_str());
}

int runAbout(PluginSession* session, const Options&) {
    std::string title;
    std::string text;
    session->about(title, text);
    printHeading(title);
    std::printf("%s\n", text.c_str());
    return 0;
}

// Names that show every extension rule of the file-kind query, and the names that each key of the
// name queries tells apart.
const std::vector<std::string> kKindSamples = {"x.ttt",          "x.ttm", "x.ttmt", "x.qxs",
                                               "x.qxm",          "x.ttb", "x.bin",  "x.simscene.xml",
                                               "x.simmodel.xml", "x.txt", "qxs",    "qxm"};

struct NameQueryKey {
    int key;
    std::vector<std::string> names;
};

const NameQueryKey kIntValStrKeys[] = {
    {0, kKindSamples},
    {1, {"qxs", "x.qxs"}},
    {2, {"qxm", "x.qxm"}},
    {3, {"x.ttt"}},
};

const NameQueryKey kBoolValStrKeys[] = {
    {0, {"x.ttm", "x.qxm", "x.ttt"}},
    {1, {"x.qxs", "x.ttt"}},
    {2, {"x.ttm"}},
};

const char* trueFalse(bool value) {
    return value ? "true" : "false";
}

int runProfile(PluginSession* plugin, const Options& options) {
    PluginSession& session = *plugin;
    std::printf("\nEdition profile of %s (edition %d, XML %s)\n", editionName(options.host.edition),
                options.host.edition, options.host.xmlEnabled ? "on" : "off");

    printHeading("orlitPlugin_getIntVal(key)");
    std::printf("  %3s  %s\n", "key", "answer");
    for (int key = 0; key <= 3; ++key)
        std::printf("  %3d  %d\n", key, session.intVal(key));

    printHeading("orlitPlugin_getIntVal_str(key, name)");
    std::printf("  %3s  %-16s %s\n", "key", "name", "answer");
    for (const NameQueryKey& row : kIntValStrKeys)
        for (const std::string& name : row.names)
            std::printf("  %3d  %-16s %d\n", row.key, name.c_str(), session.intValStr(row.key, name));

    printHeading("orlitPlugin_getBoolVal(key)");
    std::printf("  %3s  %s\n", "key", "answer");
    for (int key = 0; key <= 18; ++key)
        std::printf("  %3d  %s\n", key, trueFalse(session.boolVal(key)));

    printHeading("orlitPlugin_getBoolVal_str(key, name)");
    std::printf("  %3s  %-16s %s\n", "key", "name", "answer");
    for (const NameQueryKey& row : kBoolValStrKeys)
        for (const std::string& name : row.names)
            std::printf("  %3d  %-16s %s\n", row.key, name.c_str(),
                        trueFalse(session.boolValStr(row.key, name)));

    printHeading("orlitPlugin_getStringVal(key)");
    std::printf("  %3s  %s\n", "key", "answer");
    for (int key = 0; key <= 17; ++key)
        std::printf("  %3d  %s\n", key, quoted(session.stringVal(key)).c_str());

    printHeading("orlitPlugin_getStringVal_int(group, index)");
    std::printf("  %5s  %5s  %s\n", "group", "index", "answer");
    for (int group = 0; group <= 2; ++group)
        for (int index = 0; index <= 2; ++index)
            std::printf("  %5d  %5d  %s\n", group, index, quoted(session.stringValInt(group, index)).c_str());
    return 0;
}

const char* kindName(int kind) {
    switch (kind) {
        case 0:
            return "not a scene or model file";
        case 1:
            return "scene";
        case 2:
            return "model";
        case 4:
            return "second-format scene";
        case 5:
            return "second-format model";
        case 13:
            return "XML scene";
        case 14:
            return "XML model";
        default:
            return "other file kind";
    }
}

int runKind(PluginSession* plugin, const Options& options) {
    PluginSession& session = *plugin;
    printHeading(std::string("File kinds in ") + editionName(options.host.edition));
    std::printf("  %-24s %-32s %-11s %s\n", "name", "kind", "model file", "second-format scene");
    for (const std::string& name : options.arguments) {
        const int kind = session.intValStr(0, name);
        const std::string kindText = std::to_string(kind) + " (" + kindName(kind) + ")";
        std::printf("  %-24s %-32s %-11s %s\n", name.c_str(), kindText.c_str(),
                    yesNo(session.boolValStr(0, name)), yesNo(session.boolValStr(1, name)));
    }
    return 0;
}

int runCheckUpdate(PluginSession* session, const Options& options) {
    printHeading(std::string("Update check in ") + editionName(options.host.edition));
    return runUpdateCheckCommand(*session, options.host);
}

// A number option kept as text for the stand-in host library, or `fallback` when it was not given.
int numberOr(const std::string& text, int fallback) {
    return text.empty() ? fallback : std::atoi(text.c_str());
}

// The host that check-answer composes for: --host-version and --host-revision, which otherwise tell the
// stand-in host library what to answer, or else the numbers that orlitPlugin_init would receive.
int runCheckAnswer(PluginSession*, const Options& options) {
    AnswerCheckHost host;
    host.versionNb = numberOr(options.hostVersion, options.host.versionNb);
    host.revisionNb = numberOr(options.hostRevision, options.host.revisionNb);
    host.makerWebAddress = ORLIT_MAKER_WEB_ADDRESS;
    // The server that the plug-in would ask: ORLIT_UPDATE_SERVER from the environment when set and not
    // empty, as the plug-in takes it, else the built-in one.
    const QByteArray server = qgetenv("ORLIT_UPDATE_SERVER");
    host.serverBaseAddress = server.isEmpty() ? std::string(ORLIT_UPDATE_SERVER) : server.toStdString();
    return runAnswerCheckCommand(options.arguments.front(), host);
}

// The commands, in the order --help lists them. Add a command by adding a line.
// clang-format off
const Command kCommands[] = {
    {"about", "", "show the about box (title and text)", 0, 0, true, &runAbout},
    {"profile", "", "show every key of the six query functions with its answer", 0, 0, true, &runProfile},
    {"kind", "NAME...", "show the file kind and file-type flags of each name", 1, kAnyNumber, true, &runKind},
    {"check-update", "", "run one update check (Lumo) and show the message for the host", 0, 0, true,
     &runCheckUpdate},
    {"check-answer", "FILE", "show what a host makes of an update answer file (loads no plug-in)", 1, 1, false,
     &runCheckAnswer},
};
// clang-format on

const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands)
        if (name == command.name)
            return &command;
    return nullptr;
}

void printHelp() {
    std::printf(
        "Usage: orlit-host [options] COMMAND [arguments] [options]\n"
        "A stand-in for the Vesmara host: loads the plug-in, starts it in the host's folder, initialises it\n"
        "with the host description given by the options, runs one command and ends the plug-in.\n"
        "Options may stand before and after the command; after \"--\" every word is an argument.\n"
        "\nCommands:\n");
    for (const Command& command : kCommands) {
        const std::string usage = std::string(command.name) + " " + command.arguments;
        std::printf("  %-22s %s\n", usage.c_str(), command.summary);
    }
    std::printf(
        "\nOptions:\n"
        "  --plugin PATH          the plug-in library (default: libsimExtOrlit beside orlit-host, or in the\n"
        "                         installed plug-in folder)\n"
        "  --host-folder DIR      folder holding the host library, made the current folder before simStart\n"
        "                         (default: beside orlit-host when the host library is there, otherwise the\n"
        "                         current folder)\n"
        "  --edition N            edition code: -1 or custom (custom compilation), 1 or lumo (default -1)\n"
        "  --xml, --no-xml        whether the host reads XML scene and model files (default --no-xml)\n"
        "  --version-nb N         version number passed to the plug-in (default 40000)\n"
        "  --revision-nb N        revision number passed to the plug-in (default 1)\n"
        "  --version-text TEXT    version text (default \"4.0.0\")\n"
        "  --revision TEXT        revision text (default \"(rev. 1)\")\n"
        "  --serialization TEXT   serialization version text (default \"22\")\n"
        "  --compiler TEXT        compiler text (default: the compiler that built orlit-host)\n"
        "  --build-date TEXT      build date text (default: the day orlit-host was built)\n"
        "  --qt-version TEXT      Qt version text (default: the running Qt version)\n"
        "  --host-version N       version number that the stand-in host library answers (default 40000);\n"
        "                         for check-answer, the host's version (default: --version-nb)\n"
        "  --host-revision N      revision number that the stand-in host library answers (default 0);\n"
        "                         for check-answer, the host's revision (default: --revision-nb)\n"
        "  --help                 show this help\n"
        "  --version              show the version of Orlit that orlit-host belongs to\n");
}

// ---- Command line -----------------------------------------------------------------------------------------
bool parseInteger(const std::string& text, int& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parseEdition(const std::string& text, int& edition) {
    if (text == "custom") {
        edition = -1;
        return true;
    }
    if (text == "lumo") {
        edition = 1;
        return true;
    }
    return parseInteger(text, edition);
}

// One rule per option: its name, whether a value follows it ("--name value" or "--name=value"), and how the
// value is applied; `apply` answers false for a value it does not take, and `expects` then names what it
// takes. Add an option by adding a line (and a line of --help).
struct OptionRule {
    const char* name;
    bool takesValue;
    bool (*apply)(Options& options, const std::string& value);
    const char* expects;
};

constexpr const char* kWholeNumber = "a whole number";

// A value that must be a whole number, kept as given (for the stand-in host's environment).
bool isWholeNumber(const std::string& value) {
    int ignored = 0;
    return parseInteger(value, ignored);
}

// One option a line, as a table.
// clang-format off
const OptionRule kOptionRules[] = {
    {"--help", false, [](Options& o, const std::string&) { o.help = true; return true; }, nullptr},
    {"--version", false, [](Options& o, const std::string&) { o.version = true; return true; }, nullptr},
    {"--xml", false, [](Options& o, const std::string&) { o.host.xmlEnabled = true; return true; }, nullptr},
    {"--no-xml", false, [](Options& o, const std::string&) { o.host.xmlEnabled = false; return true; }, nullptr},
    {"--plugin", true, [](Options& o, const std::string& v) { o.pluginPath = v; return true; }, nullptr},
    {"--host-folder", true, [](Options& o, const std::string& v) { o.hostFolder = v; return true; }, nullptr},
    {"--edition", true, [](Options& o, const std::string& v) { return parseEdition(v, o.host.edition); },
     "a whole number, custom or lumo"},
    {"--version-nb", true, [](Options& o, const std::string& v) { return parseInteger(v, o.host.versionNb); },
     kWholeNumber},
    {"--revision-nb", true,
     [](Options& o, const std::string& v) { return parseInteger(v, o.host.revisionNb); }, kWholeNumber},
    {"--version-text", true, [](Options& o, const std::string& v) { o.host.version = v; return true; },
     nullptr},
    {"--revision", true, [](Options& o, const std::string& v) { o.host.revision = v; return true; }, nullptr},
    {"--serialization", true,
     [](Options& o, const std::string& v) { o.host.serializationVersion = v; return true; }, nullptr},
    {"--compiler", true, [](Options& o, const std::string& v) { o.host.compiler = v; return true; }, nullptr},
    {"--build-date", true, [](Options& o, const std::string& v) { o.host.buildDate = v; return true; }, nullptr},
    {"--qt-version", true, [](Options& o, const std::string& v) { o.host.qtVersion = v; return true; }, nullptr},
    {"--host-version", true,
     [](Options& o, const std::string& v) { o.hostVersion = v; return isWholeNumber(v); },
     kWholeNumber},
    {"--host-revision", true,
     [](Options& o, const std::string& v) { o.hostRevision = v; return isWholeNumber(v); },
     kWholeNumber},
};
// clang-format on

const OptionRule* findOptionRule(const std::string& name) {
    for (const OptionRule& rule : kOptionRules)
        if (name == rule.name)
            return &rule;
    return nullptr;
}

// Reads the options, before and after the command: the first word that is no option is the command, and
// the words after it that are no options are its arguments; after "--" every word is an argument. Answers
// false with `error` set.
bool parseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        if (!optionsEnded && name == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || name.compare(0, 2, "--") != 0) {
            if (options.command.empty())
                options.command = name;
            else
                options.arguments.push_back(name);
            continue;
        }
        std::string value;
        const size_t equals = name.find('=');
        const bool hasInlineValue = equals != std::string::npos;
        if (hasInlineValue) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionRule* rule = findOptionRule(name);
        if (rule == nullptr) {
            error = "unknown option " + name + " (try --help)";
            return false;
        }
        if (!rule->takesValue && hasInlineValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        if (rule->takesValue && !hasInlineValue) {
            if (i + 1 >= arguments.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = arguments[++i];
        }
        if (!rule->apply(options, value)) {
            error = "option " + name;
            error.append(" needs ").append(rule->expects).append(", not \"").append(value).append("\"");
            return false;
        }
    }
    return true;
}

// The file name of a library of the host family on this platform: "libvesmara" gives "libvesmara.so" on
// Linux and "libvesmara.dylib" on macOS.
std::string libraryFileName(const char* baseName) {
    return std::string(baseName) + VPlatform::sharedLibrarySuffix();
}

int fail(int status, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "orlit-host: %s\n", message.c_str());
    return status;
}

// The first candidate that exists, or the first one when none does (so the error names the expected place).
std::string firstExisting(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates)
        if (QFileInfo::exists(QString::fromStdString(candidate)))
            return candidate;
    return candidates.front();
}

// Fills in where the plug-in and the host folder are when the options do not say. In the build, the plug-in
// and the stand-in host library lie beside orlit-host; installed, the plug-in lies in the plug-in folder, and
// the host library is the real host's, in the current folder (the plug-in itself loads it from there).
void locatePluginAndHost(Options& options) {
    const QDir ownFolder(QCoreApplication::applicationDirPath());
    const std::string pluginFile = libraryFileName("libsimExtOrlit");
    if (options.pluginPath.empty())
        options.pluginPath =
            firstExisting({ownFolder.filePath(QString::fromStdString(pluginFile)).toStdString(),
                           QDir(ownFolder.filePath(ORLIT_HOST_PLUGIN_DIR))
                               .filePath(QString::fromStdString(pluginFile))
                               .toStdString()});
    const std::string hostBesideUs =
        ownFolder.filePath(QString::fromStdString(libraryFileName(ORLIT_HOST_LIBRARY_BASE_NAME)))
            .toStdString();
    if (options.hostFolder.empty() && QFileInfo::exists(QString::fromStdString(hostBesideUs)))
        options.hostFolder = ownFolder.path().toStdString();
}

// Whether the command was given as many arguments as it takes; false with `error` set otherwise.
bool hasArgumentsFor(const Command& command, const Options& options, std::string& error) {
    const int given = static_cast<int>(options.arguments.size());
    if (given < command.minArguments)
        error = std::string("command ") + command.name + " needs " + command.arguments;
    else if (command.maxArguments != kAnyNumber && given > command.maxArguments)
        error = std::string("command ") + command.name +
                (command.maxArguments == 0 ? " takes no arguments"
                                           : std::string(" takes only ") + command.arguments);
    return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);

    Options options;
    options.host.compiler = ORLIT_HOST_COMPILER;
    options.host.buildDate = ORLIT_HOST_BUILD_DATE;
    options.host.qtVersion = qVersion();

    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    if (!parseCommandLine(arguments, options, error))
        return fail(kExitUsage, error);
    if (options.help) {
        printHelp();
        return 0;
    }
    if (options.version) {
        std::printf("orlit-host (Orlit) %s\n", ORLIT_VERSION_TEXT);
        return 0;
    }
    if (options.command.empty())
        return fail(kExitUsage, "no command given (try --help)");
    const Command* command = findCommand(options.command);
    if (command == nullptr)
        return fail(kExitUsage, "unknown command " + options.command + " (try --help)");
    if (!hasArgumentsFor(*command, options, error))
        return fail(kExitUsage, error);
    if (!command->loadsPlugin)
        return command->run(nullptr, options);

    locatePluginAndHost(options);

    if (!options.hostVersion.empty())
        qputenv("ORLIT_STANDIN_VERSION", QByteArray::fromStdString(options.hostVersion));
    if (!options.hostRevision.empty())
        qputenv("ORLIT_STANDIN_REVISION", QByteArray::fromStdString(options.hostRevision));

    PluginSession session;
    if (!session.load(options.pluginPath))
        return fail(kExitFailure, session.error());
    if (!options.hostFolder.empty() && !QDir::setCurrent(QString::fromStdString(options.hostFolder)))
        return fail(kExitFailure, "cannot enter the host folder " + options.hostFolder);
    if (!session.start())
        return fail(kExitFailure, session.error());
    session.init(options.host);
    const int status = command->run(&session, options);
    std::fflush(stdout);
    session.end();
    return status;
}
