// The ASCII helpers: only ASCII letters and blanks are touched, whatever the bytes around them.
#include <gtest/gtest.h>

#include "orlit/util/asciiText.h"

TEST(AsciiText, FoldsAndTrimsAsciiOnly) {
    EXPECT_EQ(ascii::toLower("GZip-X_gzip\xC3\x84\xC4\xB0"), "gzip-x_gzip\xC3\x84\xC4\xB0");
    EXPECT_EQ(ascii::toLower(std::string("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(ascii::trimBlanks(" \tgzip \t"), "gzip");
    EXPECT_EQ(ascii::trimBlanks("a b"), "a b");
    EXPECT_EQ(ascii::trimBlanks("\r\n x\n"), "\r\n x\n");
    EXPECT_EQ(ascii::trimBlanks(" \t "), "");
    EXPECT_TRUE(ascii::startsWith("\xEF\xBB\xBFlast:", "\xEF\xBB\xBF"));
    EXPECT_TRUE(ascii::startsWith("x", ""));
    EXPECT_FALSE(ascii::startsWith("\xEF\xBB", "\xEF\xBB\xBF"));
}
