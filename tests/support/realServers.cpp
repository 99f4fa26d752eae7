#include "support/realServers.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sstream>

#include "support/tempFolder.h"
#include "support/testCertificates.h"

namespace {

// How long a server may take to listen, and to end after SIGTERM before it gets SIGKILL. Only a server that
// is stuck takes so long: the waits end as soon as it listens or has ended.
const int kListenMaxMs = 30000;
const int kStopGraceMs = 5000;
// Tries with fresh ports, should another program take a chosen port before the server binds it.
const int kStartTries = 5;

// Sleeps `ms` milliseconds; async-signal-safe, for the guardian.
void sleepMs(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The program after fork(): signals as at a fresh start, the descriptors it should have, then exec.
[[noreturn]] void execServer(char* const* argv, int logFd, int maxFd) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaction(s, &byDefault, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    for (int fd = 3; fd < maxFd; ++fd)
        close(fd);
    execv(argv[0], argv);
    _exit(127);
}

// The guardian, after fork(): leads the group, starts the program and waits until the lifeline closes (stop()
// or the death of the test program) or the program ends; then ends the whole group, itself last.
// Async-signal-safe calls only: the test program has threads.
[[noreturn]] void guard(char* const* argv, int lifeline, int logFd, int maxFd) {
    setpgid(0, 0);
    for (int fd = 3; fd < maxFd; ++fd)
        if (fd != lifeline && fd != logFd)
            close(fd);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &action, nullptr);  // no handler of the test program's may reap the server
    const pid_t server = fork();
    if (server == 0) {
        close(lifeline);
        execServer(argv, logFd, maxFd);
    }
    close(logFd);
    action.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &action, nullptr);  // the group's SIGTERM is for the server and its helpers
    int status = 0;
    for (;;) {
        pollfd p{lifeline, POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            break;  // closed: nothing is ever written to it
        if (server < 0 || waitpid(server, &status, WNOHANG) == server) {
            kill(0, SIGKILL);  // the helpers that it left behind, and the guardian
            _exit(1);
        }
    }
    kill(0, SIGTERM);
    for (long waited = 0; waited < kStopGraceMs && waitpid(server, &status, WNOHANG) != server; waited += 20)
        sleepMs(20);
    kill(0, SIGKILL);
    _exit(0);
}

std::string readAll(const std::string& path) {
    return TempFolder::read(path).value_or("");
}

bool writeFile(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The name of a port, from its number.
std::string nameOfPort(const std::map<std::string, quint16>& ports, const std::string& number) {
    for (const auto& entry : ports)
        if (std::to_string(entry.second) == number)
            return entry.first;
    return "port " + number;
}

std::string findProgram(const std::string& name) {
    const QString inPath = QStandardPaths::findExecutable(QString::fromStdString(name));
    if (!inPath.isEmpty())
        return inPath.toStdString();
    return QStandardPaths::findExecutable(QString::fromStdString(name),
                                          {"/usr/sbin", "/sbin", "/usr/local/sbin"})
        .toStdString();
}

}  // namespace

// ---- ServerProcess --------------------------------------------------------------------------------------

bool ServerProcess::start(const std::vector<std::string>& arguments, const std::string& logPath) {
    stop();
    std::vector<std::vector<char>> texts;
    std::vector<char*> argv;
    texts.reserve(arguments.size());
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments)
        texts.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    for (std::vector<char>& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    // Every descriptor above this is closed in the new processes; a limit set very high costs a moment there.
    const int maxFd = static_cast<int>(std::min(sysconf(_SC_OPEN_MAX), 65536L));
    const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int pipeFds[2];
    if (logFd < 0 || pipe(pipeFds) != 0) {
        if (logFd >= 0)
            close(logFd);
        return false;
    }
    fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);  // no other child of the test program keeps the guardian alive
    const pid_t guardian = fork();
    if (guardian == 0)
        guard(argv.data(), pipeFds[0], logFd, maxFd);
    close(pipeFds[0]);
    close(logFd);
    if (guardian < 0) {
        close(pipeFds[1]);
        return false;
    }
    setpgid(guardian, guardian);  // also here, so that the group exists whichever process runs first
    _guardian = guardian;
    _lifeline = pipeFds[1];
    return true;
}

bool ServerProcess::isRunning() {
    if (_guardian < 0)
        return false;
    int status = 0;
    if (waitpid(_guardian, &status, WNOHANG) != _guardian)
        return true;
    _guardian = -1;
    stop();
    return false;
}

void ServerProcess::stop() {
    if (_lifeline >= 0) {
        close(_lifeline);
        _lifeline = -1;
    }
    if (_guardian > 0) {
        int status = 0;
        while (waitpid(_guardian, &status, 0) < 0 && errno == EINTR) {
        }
        _guardian = -1;
    }
}

// ---- RealServer -----------------------------------------------------------------------------------------

RealServer::RealServer(const std::string& program, std::vector<std::string> portNames)
    : _program(findProgram(program)), _portNames(std::move(portNames)), _folder(new TempFolder) {
    if (_program.empty())
        _error = "no program " + program + " in PATH, /usr/sbin or /sbin (scripts/test installs it)";
}

RealServer::~RealServer() {
    _process.stop();
}

std::string RealServer::file(const std::string& name) const {
    return _folder->file(name);
}

std::string RealServer::withPorts(std::string text) const {
    for (const auto& entry : _ports) {
        const std::string mark = "@port:" + entry.first + "@";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), std::to_string(entry.second));
    }
    return text;
}

quint16 RealServer::port(const std::string& name) const {
    const auto found = _ports.find(name);
    return found == _ports.end() ? 0 : found->second;
}

bool RealServer::start() {
    if (_program.empty() || _folder->path().empty())
        return false;
    for (int attempt = 1; attempt <= kStartTries; ++attempt) {
        bool retry = false;
        if (startOnce(retry))
            return true;
        if (!retry)
            break;
    }
    return false;
}

// Ports that were free a moment ago: held open all at once, so that no two are the same, then let go.
bool RealServer::chooseFreePorts() {
    std::vector<std::unique_ptr<QTcpServer>> held;
    _ports.clear();
    for (const std::string& name : _portNames) {
        held.emplace_back(new QTcpServer);
        if (!held.back()->listen(QHostAddress::LocalHost, 0)) {
            _error = "no free port on 127.0.0.1: " + held.back()->errorString().toStdString();
            return false;
        }
        _ports[name] = held.back()->serverPort();
    }
    return true;
}

// One try; `retry` says whether another try with other ports might do better.
bool RealServer::startOnce(bool& retry) {
    std::string why;
    if (!chooseFreePorts() || !writeConfiguration(why)) {
        if (!why.empty())
            _error = why;
        return false;
    }
    std::vector<std::string> all{_program};
    for (const std::string& a : arguments())
        all.push_back(a);
    if (!_process.start(all, file("output.log"))) {
        _error = "cannot start " + _program;
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kListenMaxMs) {
        const EListening listening = getListening();
        if (listening == EListening::LISTENING)
            return true;
        if (listening == EListening::PORT_TAKEN) {
            _error = _program + " found a port taken:\n" + tail(logName());
            retry = true;
            _process.stop();
            return false;
        }
        if (!_process.isRunning()) {
            _error = _program + " ended at its start:\n" + tail("output.log") + tail(logName());
            retry = true;  // most likely a port that another program took meanwhile
            return false;
        }
        QThread::msleep(10);
    }
    _error = _program + " did not listen within " + std::to_string(kListenMaxMs) + " ms:\n" +
             tail("output.log") + tail(logName());
    _process.stop();
    return false;
}

std::vector<std::string> RealServer::lines(const std::string& name) const {
    std::vector<std::string> all;
    std::istringstream in(readAll(file(name)));
    std::string line;
    while (std::getline(in, line))
        all.push_back(line);
    return all;
}

std::string RealServer::tail(const std::string& name) const {
    const std::vector<std::string> all = lines(name);
    std::string text;
    for (size_t i = all.size() > 20 ? all.size() - 20 : 0; i < all.size(); ++i)
        text += all[i] + "\n";
    return text;
}

// ---- NginxServer ----------------------------------------------------------------------------------------

namespace {
std::vector<std::string> namesOf(const std::vector<NginxSite>& sites) {
    std::vector<std::string> names;
    names.reserve(sites.size());
    for (const NginxSite& s : sites)
        names.push_back(s.name);
    return names;
}
}  // namespace

NginxServer::NginxServer(std::vector<NginxSite> sites)
    : RealServer("nginx", namesOf(sites)), _sites(std::move(sites)) {}

NginxServer::~NginxServer() {
    stop();
}

std::string NginxServer::serverBlock(const NginxSite& site) const {
    const std::string p = std::to_string(port(site.name));
    std::string block = "  server {\n    listen 127.0.0.1:" + p;
    if (site.tls)
        block += " ssl " + site.listenOptions + ";\n    ssl_certificate " + file(site.name + ".pem") +
                 ";\n    ssl_certificate_key " + file("key.pem") + ";\n";
    else
        block += " " + site.listenOptions + ";\n";
    block += "    root " + file("www-" + site.name) + ";\n" + withPorts(site.directives) + "\n  }\n";
    return block;
}

bool NginxServer::writeConfiguration(std::string& why) {
    const std::string tmp = file("tmp");
    std::string conf =
        "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + file("nginx.pid") + ";\nerror_log " +
        file("error.log") + " info;\nevents { worker_connections 64; }\n" +
        "http {\n  default_type text/plain;\n  types { text/html html; text/plain txt; }\n" +
        "  log_format orlit '$server_port $request_method $request_uri $status $server_protocol "
        "$ssl_protocol';\n  access_log " +
        file("access.log") + " orlit;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += std::string("  ") + kind + "_temp_path " + tmp + ";\n";
    for (const NginxSite& site : _sites) {
        conf += serverBlock(site);
        const std::string root = file("www-" + site.name);
        if (!QDir().mkpath(QString::fromStdString(root)) ||
            (site.tls && !writeFile(file(site.name + ".pem"), site.certificate.toPem().toStdString()))) {
            why = "cannot write the files of site " + site.name + " in " + file("");
            return false;
        }
        for (const auto& document : site.files)
            if (!writeFile(root + document.first, document.second)) {
                why = "cannot write " + root + document.first;
                return false;
            }
    }
    conf += "}\n";
    if (!QDir().mkpath(QString::fromStdString(tmp)) ||
        !writeFile(file("key.pem"), TestCertificates::get().key.toPem().toStdString()) ||
        !writeFile(file("nginx.conf"), conf)) {
        why = "cannot write nginx's configuration in " + file("");
        return false;
    }
    QFile::remove(QString::fromStdString(file("nginx.pid")));
    return true;
}

std::vector<std::string> NginxServer::arguments() const {
    return {"-p", file(""), "-c", file("nginx.conf"), "-e", file("error.log")};
}

// nginx writes its pid file only once it has bound every listener; when a bind fails, it ends without one.
RealServer::EListening NginxServer::getListening() const {
    const std::string pid = readAll(file("nginx.pid"));
    return !pid.empty() ? EListening::LISTENING : EListening::NOT_YET;
}

std::vector<ServedRequest> NginxServer::served() const {
    std::vector<ServedRequest> all;
    for (const std::string& line : lines("access.log")) {
        const std::vector<std::string> w = splitWords(line);
        if (w.size() != 6)
            continue;
        const size_t mark = w[2].find('?');
        all.push_back({nameOfPort(ports(), w[0]), w[1], w[2].substr(0, mark),
                       mark == std::string::npos ? std::string() : w[2].substr(mark + 1),
                       std::atoi(w[3].c_str()), w[4], w[5]});
    }
    return all;
}

// ---- SquidProxy -----------------------------------------------------------------------------------------

namespace {
std::vector<std::string> namesOf(const std::map<std::string, EProxyAccess>& listeners) {
    std::vector<std::string> names;
    names.reserve(listeners.size());
    for (const auto& entry : listeners)
        names.push_back(entry.first);
    return names;
}

// A name for the shared memory segments of one squid, unique on this machine while the test program runs.
std::string uniqueServiceName() {
    static std::atomic<int> count{0};
    return "orlit" + std::to_string(getpid()) + "x" + std::to_string(++count);
}

const char* const kNcsaHelper = "/usr/lib/squid/basic_ncsa_auth";
}  // namespace

SquidProxy::SquidProxy(std::map<std::string, EProxyAccess> listeners,
                       std::map<std::string, std::string> hosts)
    : RealServer("squid", namesOf(listeners)),
      _listeners(std::move(listeners)),
      _hosts(std::move(hosts)),
      _serviceName(uniqueServiceName()) {}

SquidProxy::~SquidProxy() {
    stop();
    removeSharedMemory();
}

std::string SquidProxy::configuration() const {
    std::string conf;
    for (const auto& entry : _listeners)
        conf += "http_port 127.0.0.1:" + std::to_string(port(entry.first)) + " name=" + entry.first + "\n";
    conf += "pid_filename " + file("squid.pid") + "\ncache_log " + file("cache.log") +
            "\nlogformat orlit %lp %>Hs %rm %ru %un\naccess_log stdio:" + file("access.log") +
            " orlit\nhosts_file " + file("hosts") + "\ncoredump_dir " + file("") +
            "\ncache deny all\ncache_mem 1 MB\npinger_enable off\nshutdown_lifetime 0 seconds\n" +
            "auth_param basic program " + kNcsaHelper + " " + file("passwords") +
            "\nauth_param basic children 1 startup=1 idle=1\nauth_param basic realm orlit\n" +
            "acl credentialsGiven proxy_auth REQUIRED\n";
    if (geteuid() == 0)
        conf += "cache_effective_user proxy\n";
    for (const auto& entry : _listeners) {
        const std::string acl = "via_" + entry.first;
        conf += "acl " + acl + " myportname " + entry.first + "\n";
        // A deny line that ends in proxy_auth asks for credentials (407); the refusing listener falls through
        // to the last line (403).
        if (entry.second == EProxyAccess::CREDENTIALS)
            conf.append("http_access deny ").append(acl).append(" !credentialsGiven\n");
        if (entry.second != EProxyAccess::REFUSING)
            conf.append("http_access allow ").append(acl).append("\n");
    }
    conf += "http_access deny all\n";
    return conf;
}

// The password file in the format of htpasswd, with an MD5-based hash made by openssl.
namespace {
bool writePasswords(const std::string& path, std::string& why) {
    QProcess openssl;
    openssl.start("openssl", {"passwd", "-apr1", SquidProxy::password});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        why = "openssl passwd failed: " + openssl.readAllStandardError().toStdString();
        return false;
    }
    return writeFile(path,
                     std::string(SquidProxy::user) + ":" + openssl.readAllStandardOutput().toStdString());
}
}  // namespace

bool SquidProxy::writeConfiguration(std::string& why) {
    if (!QFileInfo::exists(kNcsaHelper)) {
        why = std::string("no ") + kNcsaHelper + " (package squid)";
        return false;
    }
    std::string hosts;
    for (const auto& entry : _hosts)
        hosts += entry.second + " " + entry.first + "\n";
    if (!writeFile(file("squid.conf"), configuration()) || !writeFile(file("hosts"), hosts) ||
        !writePasswords(file("passwords"), why)) {
        if (why.empty())
            why = "cannot write squid's configuration in " + file("");
        return false;
    }
    QFile::remove(QString::fromStdString(file("cache.log")));
    return handOverFolder(why);
}

// Started by root, squid works as the user "proxy", which must read and write its folder.
bool SquidProxy::handOverFolder(std::string& why) const {
    if (geteuid() != 0)
        return true;
    const passwd* proxy = getpwnam("proxy");
    if (proxy == nullptr) {
        why = "no user proxy, to which squid started by root drops (package squid makes it)";
        return false;
    }
    std::string folder = file("");
    folder.pop_back();
    bool ok = chown(folder.c_str(), proxy->pw_uid, proxy->pw_gid) == 0 && chmod(folder.c_str(), 0755) == 0;
    for (const char* name : {"squid.conf", "hosts", "passwords"})
        ok = ok && chown(file(name).c_str(), proxy->pw_uid, proxy->pw_gid) == 0;
    if (!ok)
        why = "cannot hand " + folder + " over to the user proxy";
    return ok;
}

std::vector<std::string> SquidProxy::arguments() const {
    return {"-N", "-f", file("squid.conf"), "-n", _serviceName};
}

// squid says in its log on which address it accepts connections, once it has bound it; a port that it
// cannot bind it names there too, and goes on with the others.
RealServer::EListening SquidProxy::getListening() const {
    const std::string log = readAll(file("cache.log"));
    if (log.find("commBind Cannot bind socket") != std::string::npos)
        return EListening::PORT_TAKEN;
    for (const auto& entry : ports())
        if (log.find("Accepting HTTP Socket connections at ") == std::string::npos ||
            log.find(" local=127.0.0.1:" + std::to_string(entry.second) + " ") == std::string::npos)
            return EListening::NOT_YET;
    return EListening::LISTENING;
}

std::vector<ProxiedRequest> SquidProxy::proxied() const {
    std::vector<ProxiedRequest> all;
    for (const std::string& line : lines("access.log")) {
        const std::vector<std::string> w = splitWords(line);
        if (w.size() != 5)
            continue;
        all.push_back({nameOfPort(ports(), w[0]), std::atoi(w[1].c_str()), w[2], w[3], w[4]});
    }
    return all;
}

// A squid that did not end by itself leaves its segments behind.
void SquidProxy::removeSharedMemory() const {
    QDir shm("/dev/shm");
    for (const QString& name : shm.entryList({QString::fromStdString(_serviceName) + "-*"}, QDir::Files))
        shm.remove(name);
}
