// Certificates for the tests that speak HTTPS with the loopback fixture server: a test authority and server
// certificates for 127.0.0.1 and localhost (trusted, expired, for another name, signed by itself, for the
// name localhost alone) and one for a test host name that no resolver answers, made with the openssl command
// line in a temporary folder when first asked for. ScopedTrustedAuthority makes this process's default TLS
// configuration trust the authority for its lifetime.
//
//   ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
//   ScopedTrustedAuthority trust;
//   FixtureServerThread https([](HttpFixtureServer& s) {
//       s.useTls(TestCertificates::get().trusted, TestCertificates::get().key);
//   });
//
// Free of GoogleTest, so that the benchmarks can use it too.
#pragma once

#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

// A test certificate authority and server certificates, made with the openssl command line in a temporary
// folder when first asked for.
class TestCertificates {
public:
    static const TestCertificates& get() {
        static TestCertificates certificates;
        return certificates;
    }
    bool ok = false;
    std::string error;  // why not, when not ok
    QSslCertificate authority;
    QSslKey key;                    // the key of every server certificate
    QSslCertificate trusted;        // for 127.0.0.1 and localhost, signed by the authority
    QSslCertificate expired;        // the same names and authority, valid for one day in 2020
    QSslCertificate otherName;      // signed by the authority for other.example only
    QSslCertificate selfSigned;     // for 127.0.0.1 and localhost, signed by itself
    QSslCertificate localhostOnly;  // signed by the authority for the name localhost only (no address)
    QSslCertificate testHost;       // signed by the authority for testHostName only

    // A name under the reserved domain .test, which no resolver answers: only a proxy told where it lies (or
    // a hosts file of the test's own) reaches a server of that name.
    static constexpr const char* testHostName = "updates.orlit.test";

private:
    TestCertificates() {
        const QString d = _folder.path() + "/";
        auto write = [&d](const char* name, const QByteArray& text) {
            QFile f(d + name);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        const QString names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        const bool written =
            _folder.isValid() &&
            write("ca.cnf",
                  "[ca]\ndefault_ca=d\n[d]\ndir=.\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
                  "policy=p\ndefault_md=sha256\ncopy_extensions=copy\nunique_subject=no\n[p]\n"
                  "commonName=supplied\n") &&
            write("index.txt", "") && write("serial", "01\n");
        if (!written) {
            error = "cannot write the authority's files in " + d.toStdString();
            return;
        }
        const QStringList sign = {"ca",    "-batch", "-notext",  "-config", "ca.cnf",
                                  "-cert", "ca.pem", "-keyfile", "ca.key"};
        ok = run(QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Orlit test authority",
                             "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"}) &&
             run(QStringList{"req"} + ec +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1",
                             "-addext", names}) &&
             run(QStringList{"req", "-new", "-key", "server.key", "-out", "other.csr", "-subj",
                             "/CN=other.example", "-addext", "subjectAltName=DNS:other.example"}) &&
             run(sign + QStringList{"-in", "server.csr", "-out", "trusted.pem", "-days", "2"}) &&
             run(sign + QStringList{"-in", "server.csr", "-out", "expired.pem", "-startdate",
                                    "20200101000000Z", "-enddate", "20200102000000Z"}) &&
             run(sign + QStringList{"-in", "other.csr", "-out", "other.pem", "-days", "2"}) &&
             run(QStringList{"req", "-new", "-key", "server.key", "-out", "localhost.csr", "-subj",
                             "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"}) &&
             run(sign + QStringList{"-in", "localhost.csr", "-out", "localhost.pem", "-days", "2"}) &&
             run(QStringList{"req", "-new", "-key", "server.key", "-out", "testHost.csr", "-subj",
                             QStringLiteral("/CN=") + testHostName, "-addext",
                             QStringLiteral("subjectAltName=DNS:") + testHostName}) &&
             run(sign + QStringList{"-in", "testHost.csr", "-out", "testHost.pem", "-days", "2"}) &&
             run(QStringList{"req", "-x509", "-new", "-key", "server.key", "-out", "self.pem", "-subj",
                             "/CN=127.0.0.1", "-days", "2", "-addext", names});
        if (!ok)
            return;
        authority = certificate(d + "ca.pem");
        trusted = certificate(d + "trusted.pem");
        expired = certificate(d + "expired.pem");
        otherName = certificate(d + "other.pem");
        selfSigned = certificate(d + "self.pem");
        localhostOnly = certificate(d + "localhost.pem");
        testHost = certificate(d + "testHost.pem");
        QFile keyFile(d + "server.key");
        key = keyFile.open(QIODevice::ReadOnly) ? QSslKey(keyFile.readAll(), QSsl::Ec) : QSslKey();
        ok = !authority.isNull() && !trusted.isNull() && !expired.isNull() && !otherName.isNull() &&
             !selfSigned.isNull() && !localhostOnly.isNull() && !testHost.isNull() && !key.isNull();
    }
    bool run(const QStringList& arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(_folder.path());
        openssl.start(QStringLiteral("openssl"), arguments);
        const bool done = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
                          openssl.exitCode() == 0;
        if (!done)
            error += "openssl " + arguments.join(' ').toStdString() + ": " +
                     openssl.readAllStandardError().toStdString() + "\n";
        return done;
    }
    static QSslCertificate certificate(const QString& path) {
        const QList<QSslCertificate> all = QSslCertificate::fromPath(path);
        return all.isEmpty() ? QSslCertificate() : all.first();
    }
    QTemporaryDir _folder;
};

// Trusts the test authority in this process's default TLS configuration (which every new network access
// manager takes) from construction to destruction, and restores the configuration found before.
class ScopedTrustedAuthority {
public:
    ScopedTrustedAuthority() : _saved(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration trusting = _saved;
        trusting.setCaCertificates(trusting.caCertificates() << TestCertificates::get().authority);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~ScopedTrustedAuthority() { QSslConfiguration::setDefaultConfiguration(_saved); }
    ScopedTrustedAuthority(const ScopedTrustedAuthority&) = delete;
    ScopedTrustedAuthority& operator=(const ScopedTrustedAuthority&) = delete;

    // True when TLS works in this process and the certificates were made.
    static bool usable() { return QSslSocket::supportsSsl() && TestCertificates::get().ok; }

private:
    QSslConfiguration _saved;
};
