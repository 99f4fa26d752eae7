// Real server programs for the tests that meet what users meet: nginx as the update server and squid as a
// forward proxy, both from the system's packages (scripts/lib/common.sh installs them). Each runs on free
// ports of 127.0.0.1 with a configuration generated into a temporary folder of its own, which also holds its
// pid file, its logs and its documents; squid started by root drops to its user "proxy", which then owns that
// folder. start() waits until the program listens on every port of its own; the object's end stops it with
// every process it started and removes the folder, also when a test fails. Should the test program die, a
// guardian process ends the server's process group all the same: nothing is left running (squid's helpers,
// which it puts in groups of their own, end when squid closes their input).
//
//   NginxSite site;
//   site.name = "plain";
//   site.certificate = TestCertificates::get().trusted;
//   site.files["/a.txt"] = "last: 40100 rev0\n";
//   NginxServer nginx({site});
//   ASSERT_TRUE(nginx.start()) << nginx.error();
//   const std::string base = "https://127.0.0.1:" + std::to_string(nginx.port("plain"));
//   ... nginx.served() lists the requests that it answered, from its access log ...
//
// Errors: start() answers false and error() says why (a program that is missing, a folder that cannot be
// written, the program's own last words). Threads: one thread uses an object.
#pragma once

#include <sys/types.h>
#include <QSslCertificate>
#include <QtGlobal>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TempFolder;

// One program in a process group of its own, watched by a guardian process that ends the group when stop()
// is called or when the program that started it dies.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts arguments[0] (a full path) with the rest as its arguments, its standard output and error into
    // `logPath`, its standard input from /dev/null. False when it could not be started.
    bool start(const std::vector<std::string>& arguments, const std::string& logPath);
    // True from start() until the program has ended (of itself, or by stop()).
    bool isRunning();
    // Sends SIGTERM to the group, SIGKILL to what is left after a grace time, and returns once the guardian
    // has ended. Does nothing when nothing runs.
    void stop();

private:
    pid_t _guardian = -1;
    int _lifeline = -1;  // the write end of a pipe; when it closes, the guardian ends the group
};

// A program of the system that serves on free loopback ports: the shared steps of starting it (ports,
// configuration, waiting until it listens, trying other ports when one was taken meanwhile).
class RealServer {
public:
    virtual ~RealServer();
    RealServer(const RealServer&) = delete;
    RealServer& operator=(const RealServer&) = delete;

    // Starts the program and waits until it listens on all its ports (at most 30 s). False with error().
    bool start();
    const std::string& error() const { return _error; }
    // The port of the listener named `name`; 0 for a name that it does not have, or before start().
    quint16 port(const std::string& name) const;
    // `text` with every "@port:NAME@" replaced by the port of the listener NAME.
    //   withPorts("https://127.0.0.1:@port:plain@/") == "https://127.0.0.1:41337/"
    std::string withPorts(std::string text) const;
    // Stops the program (the destructor does it too).
    void stop() { _process.stop(); }

protected:
    // `portNames` name the listeners; `program` is looked up in PATH, /usr/sbin and /sbin.
    RealServer(const std::string& program, std::vector<std::string> portNames);
    // The folder of the configuration, pid file, logs and documents: "<folder>/<name>".
    std::string file(const std::string& name) const;
    const std::map<std::string, quint16>& ports() const { return _ports; }
    // Writes what the program needs into the folder once its ports are chosen; false with a reason.
    virtual bool writeConfiguration(std::string& why) = 0;
    // The program's arguments after its path.
    virtual std::vector<std::string> arguments() const = 0;
    enum class EListening {
        NOT_YET,     // still starting
        LISTENING,   // on every port: this program, and no other
        PORT_TAKEN,  // another program took a port before this one could bind it
    };
    virtual EListening getListening() const = 0;
    // The log file of the folder in which the program says what went wrong.
    virtual std::string logName() const = 0;
    // The last lines of a log of the folder, for an error text.
    std::string tail(const std::string& name) const;
    // The lines of a log of the folder.
    std::vector<std::string> lines(const std::string& name) const;

private:
    bool chooseFreePorts();
    bool startOnce(bool& retry);

    std::string _program;
    std::vector<std::string> _portNames;
    std::map<std::string, quint16> _ports;
    std::unique_ptr<TempFolder> _folder;
    ServerProcess _process;
    std::string _error;
};

// One server block of nginx: a listener on a port of its own.
struct NginxSite {
    std::string name;                          // names the listener: letters and digits
    bool tls = true;                           // HTTPS with `certificate`, or plain HTTP
    QSslCertificate certificate;               // signed by the test authority (support/testCertificates.h)
    std::string listenOptions;                 // after "ssl" on the listen line, e.g. "http2"
    std::string directives;                    // more lines of the server block; "@port:NAME@" is NAME's port
    std::map<std::string, std::string> files;  // the documents: path under the root ("/a.txt") -> bytes
};

// One request that nginx answered, as its access log has it.
struct ServedRequest {
    std::string site;      // the NginxSite's name
    std::string method;    // "GET"
    std::string path;      // without the query
    std::string query;     // after the '?', empty for none
    int status = 0;        // as sent: 200, 301, 404, ...
    std::string protocol;  // "HTTP/1.1", "HTTP/2.0"
    std::string tls;       // "TLSv1.2", "TLSv1.3"; "-" over plain HTTP
};

// nginx 1.22 in the foreground, one process (master_process off), every site of the test in one
// configuration. All sites share the key of the test certificates.
class NginxServer : public RealServer {
public:
    explicit NginxServer(std::vector<NginxSite> sites);
    ~NginxServer() override;
    // The requests answered so far, in the order they ended.
    std::vector<ServedRequest> served() const;

protected:
    bool writeConfiguration(std::string& why) override;
    std::vector<std::string> arguments() const override;
    EListening getListening() const override;
    std::string logName() const override { return "error.log"; }

private:
    std::string serverBlock(const NginxSite& site) const;
    std::vector<NginxSite> _sites;
};

// How a listener of the proxy treats a client.
enum class EProxyAccess {
    OPEN,         // forwards every request, CONNECT included
    CREDENTIALS,  // answers 407 until the client gives SquidProxy::user and SquidProxy::password
    REFUSING,     // answers every request, CONNECT included, with 403
};

// One request that squid handled, as its access log has it.
struct ProxiedRequest {
    std::string listener;  // the name of the listener that took it
    int status = 0;        // 200 for a tunnel that was opened, 403, 407, ...
    std::string method;    // "CONNECT"
    std::string target;    // "updates.orlit.test:34567"
    std::string user;      // the user that gave credentials, "-" for none
};

// squid in the foreground (-N), no cache, with named listeners that each treat clients their own way, and a
// hosts file of its own by which it finds the host names that no resolver answers.
class SquidProxy : public RealServer {
public:
    static constexpr const char* user = "orlit";
    static constexpr const char* password = "proxy-s3cret";

    // `listeners`: name -> access; `hosts`: host name -> address, e.g. {"updates.orlit.test", "127.0.0.1"}.
    SquidProxy(std::map<std::string, EProxyAccess> listeners, std::map<std::string, std::string> hosts);
    ~SquidProxy() override;
    // The requests handled so far. A tunnel is logged once it has closed.
    std::vector<ProxiedRequest> proxied() const;

protected:
    bool writeConfiguration(std::string& why) override;
    std::vector<std::string> arguments() const override;
    EListening getListening() const override;
    std::string logName() const override { return "cache.log"; }

private:
    std::string configuration() const;
    bool handOverFolder(std::string& why) const;
    void removeSharedMemory() const;

    std::map<std::string, EProxyAccess> _listeners;
    std::map<std::string, std::string> _hosts;
    std::string _serviceName;  // names squid's shared memory segments: unique to this object
};
