// The plug-in hands its process's proxy variables to the update checker: each name is read from the
// environment, and only the names that the proxy rule knows. Seen through the reason line of a check whose
// proxy address cannot be used (nothing is sent then) or that goes around it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/eventLoop.h"
#include "support/pluginTestSupport.h"
#include "support/pluginUpdateCheck.h"
#include "support/processFigures.h"
#include "support/stdoutCapture.h"

namespace {

const char* const kUnusable = "ftp://proxy.example";
// A name that resolves nowhere: a check that goes direct fails fast, without a proxy reason.
const char* const kServer = "https://orlit-update-check.invalid";

TEST(UpdateProxyEnvironment, ThePluginReadsEachProxyVariable) {
    const std::string refused = "Reason: the proxy address in ";
    const std::string cannot =
        " cannot be used: the proxy scheme \"ftp://\" is not spoken here; use http://, "
        "socks5:// or socks5h://.";
    const struct {
        const char* label;
        std::map<std::string, const char*> set;  // the others are unset
        std::string reason;                      // empty: the check went direct
    } cases[] = {
        {"https_proxy", {{"https_proxy", kUnusable}}, refused + "https_proxy" + cannot},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", kUnusable}}, refused + "HTTPS_PROXY" + cannot},
        {"all_proxy", {{"all_proxy", kUnusable}}, refused + "all_proxy" + cannot},
        {"ALL_PROXY", {{"ALL_PROXY", kUnusable}}, refused + "ALL_PROXY" + cannot},
        {"http_proxy is not for https", {{"http_proxy", kUnusable}}, ""},
        {"HTTP_PROXY is never read", {{"HTTP_PROXY", kUnusable}, {"HTTPS_PROXY", ""}}, ""},
        {"no_proxy", {{"https_proxy", kUnusable}, {"no_proxy", "orlit-update-check.invalid"}}, ""},
        {"NO_PROXY", {{"https_proxy", kUnusable}, {"NO_PROXY", ".invalid"}}, ""},
    };
    const char* const names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY",
                                 "all_proxy",   "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
    ScopedEnvironment server("ORLIT_UPDATE_SERVER", kServer);
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScopedEnvironment>> environment;
        for (const char* name : names) {
            const auto it = c.set.find(name);
            environment.push_back(
                std::make_unique<ScopedEnvironment>(name, it != c.set.end() ? it->second : nullptr));
        }
        HostInit host;
        host.edition = 1;
        StartedPlugin started(host);
        ASSERT_TRUE(started.ready()) << c.label;
        LoadedPlugin& plugin = started.plugin();
        const std::string state = QDir::currentPath().toStdString() + "/updtChck.dat";
        StdoutCapture capture;
        plugin.orlitPlugin_run(4);
        plugin.orlitPlugin_run(6);
        runEventLoopUntil([&] { return lastCheckTime(state) > 0.0f; }, kWaitMs);
        plugin.orlitPlugin_run(5);
        const std::string printed = capture.finish();
        if (c.reason.empty())
            EXPECT_EQ(printed.find(refused), std::string::npos) << c.label << ": " << printed;
        else
            EXPECT_NE(printed.find("\n" + c.reason + "\n"), std::string::npos) << c.label << ": " << printed;
    }
}

}  // namespace
