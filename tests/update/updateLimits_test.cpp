// The limits of a check as the README states them: each of its sentences that names a limit names the
// number of the one block of limits, so that a change of a limit shows here until the README follows.
#include "orlit/update/updateLimits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace updateLimits;

std::string readme() {
    std::ifstream file(ORLIT_TEST_README);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(UpdateLimits, TheReadmeStatesTheLimitsOfTheCode) {
    const std::string text = readme();
    ASSERT_FALSE(text.empty()) << ORLIT_TEST_README;
    const std::string sentences[] = {
        std::to_string(kCheckTimeOutMs) + " ms time-out for the whole check",
        "follows redirects itself, at most " + std::to_string(kMaxRedirects),
        "an answer of more than " + getByteCountText(kMaxAnswerBytes) + " is aborted",
        "a compressed body may be " + getByteCountText(kMaxCompressedAnswerBytes) + " at most",
        "Qt buffers at most " + getByteCountText(kAnswerReadBufferBytes) + " of the answer",
        "answer to `CONNECT` may be " + getByteCountText(kMaxProxyAnswerBytes) + " long",
        "cut to " + std::to_string(kMaxShownTextBytes) + " characters",
    };
    for (const std::string& sentence : sentences) {
        // the README wraps its lines: compare with every run of blanks as one space
        std::string flat;
        for (char c : text)
            if (!(c == '\n' || c == ' ') || flat.empty() || flat.back() != ' ')
                flat += c == '\n' ? ' ' : c;
        EXPECT_NE(flat.find(sentence), std::string::npos) << sentence;
    }
}

TEST(UpdateLimits, ByteCountsAsTheConsoleWritesThem) {
    EXPECT_EQ(getByteCountText(1024 * 1024), "1 MiB");
    EXPECT_EQ(getByteCountText(3 * 1024 * 1024), "3 MiB");
    EXPECT_EQ(getByteCountText(64 * 1024), "64 KiB");
    EXPECT_EQ(getByteCountText(1536), "1536 bytes");
    EXPECT_EQ(getByteCountText(1000), "1000 bytes");
    EXPECT_EQ(getByteCountText(0), "0 bytes");
}

}  // namespace
