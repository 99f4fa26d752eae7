#include "orlit/update/updateServerAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Verdict = EServerAddressVerdict;

const char* verdictName(Verdict v) {
    switch (v) {
        case Verdict::ACCEPTED:
            return "ACCEPTED";
        case Verdict::NOT_HTTP:
            return "NOT_HTTP";
        case Verdict::PLAIN_HTTP_REMOTE:
            return "PLAIN_HTTP_REMOTE";
    }
    return "?";
}

TEST(UpdateServerAddressTest, HttpsEverywhereAndPlainHttpOnlyToLoopback) {
    const struct {
        const char* address;
        Verdict verdict;
    } cases[] = {
        // HTTPS to any host
        {"https://updates.vesmara.example", Verdict::ACCEPTED},
        {"HTTPS://Updates.Example:8443/base/path", Verdict::ACCEPTED},
        {"https://10.0.0.1", Verdict::ACCEPTED},
        {"https://[2001:db8::1]:443", Verdict::ACCEPTED},
        // plain HTTP to the loopback interface, in every spelling that Qt reads as one
        {"http://127.0.0.1:8000", Verdict::ACCEPTED},
        {"http://127.255.3.4", Verdict::ACCEPTED},
        {"http://127.1", Verdict::ACCEPTED},
        {"http://0x7f.0.0.1", Verdict::ACCEPTED},
        {"http://2130706433", Verdict::ACCEPTED},
        {"http://localhost:9", Verdict::ACCEPTED},
        {"http://LOCALHOST", Verdict::ACCEPTED},
        {"http://[::1]:8080", Verdict::ACCEPTED},
        {"http://user@127.0.0.1", Verdict::ACCEPTED},
        // plain HTTP anywhere else
        {"http://updates.vesmara.example", Verdict::PLAIN_HTTP_REMOTE},
        {"HTTP://updates.vesmara.example", Verdict::PLAIN_HTTP_REMOTE},
        {"http://128.0.0.1", Verdict::PLAIN_HTTP_REMOTE},
        {"http://126.255.255.255", Verdict::PLAIN_HTTP_REMOTE},
        {"http://10.0.0.1:80/x", Verdict::PLAIN_HTTP_REMOTE},
        {"http://127.0.0.1.example", Verdict::PLAIN_HTTP_REMOTE},
        {"http://localhost.example", Verdict::PLAIN_HTTP_REMOTE},
        {"http://localhost.", Verdict::PLAIN_HTTP_REMOTE},  // a name that is looked up: no loopback by rule
        {"http://[::2]", Verdict::PLAIN_HTTP_REMOTE},
        {"http://[::ffff:127.0.0.1]", Verdict::PLAIN_HTTP_REMOTE},
        // the host is the one Qt connects to, not the one a reader of the text may see
        {"http://127.0.0.1@evil.example", Verdict::PLAIN_HTTP_REMOTE},
        {"http://127.0.0.1\\@evil.example", Verdict::PLAIN_HTTP_REMOTE},
        // no http(s) base address at all
        {"", Verdict::NOT_HTTP},
        {"ftp://127.0.0.1", Verdict::NOT_HTTP},
        {"file:///etc/passwd", Verdict::NOT_HTTP},
        {"updates.vesmara.example", Verdict::NOT_HTTP},
        {"127.0.0.1:8000", Verdict::NOT_HTTP},
        {"https://", Verdict::NOT_HTTP},
        {"http:/127.0.0.1", Verdict::NOT_HTTP},
        {"https://host:99999", Verdict::NOT_HTTP},
        {"https://ho st", Verdict::NOT_HTTP},
        // the checker appends "/lastVesmaraVersion.txt?...": a query or fragment would change what is asked
        {"https://host/?x=1", Verdict::NOT_HTTP},
        {"https://host#f", Verdict::NOT_HTTP},
        {"http://evil.example#@127.0.0.1", Verdict::NOT_HTTP},
    };
    for (const auto& c : cases) {
        const Verdict got = checkUpdateServerAddress(c.address);
        EXPECT_EQ(got, c.verdict) << "\"" << c.address << "\": " << verdictName(got);
        // a whole request address is judged by its scheme and host alike
        const std::string request = std::string(c.address) + "/lastVesmaraVersion.txt?a=1";
        if (c.verdict != Verdict::NOT_HTTP) {
            EXPECT_EQ(checkRequestAddress(request), c.verdict) << request;
        }
    }
}

TEST(UpdateServerAddressTest, RedirectsFollowTheSameRuleAndNeverLeaveHttps) {
    const struct {
        const char* from;
        const char* to;
        bool followed;
    } cases[] = {
        {"http://127.0.0.1:8000/a?x", "http://127.0.0.1:9000/b", true},
        {"http://127.0.0.1:8000/a", "http://localhost/b", true},
        {"http://127.0.0.1:8000/a", "https://updates.example/b", true},
        {"https://updates.example/a", "https://mirror.example/b", true},
        // loopback HTTP may not lead to HTTP elsewhere
        {"http://127.0.0.1:8000/a", "http://updates.example/b", false},
        {"http://localhost/a", "http://10.0.0.1/b", false},
        // never from HTTPS to HTTP, not even to loopback
        {"https://updates.example/a", "http://updates.example/b", false},
        {"https://127.0.0.1/a", "http://127.0.0.1/b", false},
        // nothing but http(s)
        {"https://updates.example/a", "ftp://updates.example/b", false},
        {"http://127.0.0.1/a", "file:///etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isRedirectFollowed(c.from, c.to), c.followed) << c.from << " -> " << c.to;
}

TEST(UpdateServerAddressTest, RefusedTextSaysWhyAndWhatIsAccepted) {
    const std::string accepted =
        "; accepted are https:// addresses, and http:// to 127.0.0.0/8, ::1 or localhost.";
    EXPECT_EQ(getServerAddressRefusedText("http://updates.example", Verdict::PLAIN_HTTP_REMOTE),
              "Update check skipped: the update server address \"http://updates.example\" is plain HTTP to a "
              "host that is not loopback" +
                  accepted);
    EXPECT_EQ(getServerAddressRefusedText("ftp://x", Verdict::NOT_HTTP),
              "Update check skipped: the update server address \"ftp://x\" is no http:// or https:// base "
              "address" +
                  accepted);
    EXPECT_EQ(getServerAddressRefusedText("https://x", Verdict::ACCEPTED), "");
}

}  // namespace
