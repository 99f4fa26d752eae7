#include "orlit/util/lightEncoding.h"
#include "orlit/platform/vDateTime.h"
#include "orlit/util/ttUtil.h"

#include <gtest/gtest.h>

#include <boost/crc.hpp>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string randomBytes(std::mt19937& rng, std::size_t length) {
    std::string s(length, '\0');
    for (char& ch : s)
        ch = static_cast<char>(rng());
    return s;
}

// Every length from 0 to 600 and a few large ones, with random bytes and with runs of one byte value.
std::vector<std::string> samples() {
    // The fixed seed gives every caller the same samples.
    std::mt19937 rng(5);
    std::vector<std::string> out;
    for (std::size_t l = 0; l <= 600; ++l)
        out.push_back(randomBytes(rng, l));
    // 0x7F and 0x80 lie on either side of the sign change of a signed char.
    for (int b : {0, 0x7F, 0x80, 0xFF})
        out.push_back(std::string(300, static_cast<char>(b)));
    out.push_back(randomBytes(rng, 1 << 20));
    return out;
}

TEST(LightEncodingBuffer, RoundTripsAndKeepsTheEnds) {
    for (const std::string& original : samples()) {
        std::string s = original;
        tt::lightEncodeBuffer(&s[0], static_cast<int>(s.size()));
        // The first and last bytes keep their values, so below three bytes there is nothing left
        // to change.
        if (s.size() < 3) {
            EXPECT_EQ(original, s);
        } else {
            EXPECT_EQ(original.front(), s.front());
            EXPECT_EQ(original.back(), s.back());
            // A visible change is demanded only from 8 bytes up and when the bytes are not all
            // equal.
            if (s.size() >= 8 && original.find_first_not_of(original[0]) != std::string::npos) {
                EXPECT_NE(original, s) << "length " << s.size();
            }
        }
        tt::lightDecodeBuffer(&s[0], static_cast<int>(s.size()));
        ASSERT_EQ(original, s) << "length " << s.size();
    }
    char byte = 'x';
    // A negative length must leave the buffer untouched.
    tt::lightEncodeBuffer(&byte, -5);
    tt::lightDecodeBuffer(&byte, -5);
    EXPECT_EQ('x', byte);
}

// The scrambled bytes themselves, where neither of the scrambler's own constants enters: with a last byte of
// 0 the third term is half the position, and at positions whose bit 1 is clear the second term is not
// applied. The first term starts at the complement of half the first byte (as a signed byte, rounded toward
// zero) and falls by one per position, so a zero byte at position 9 becomes ~h - 8.
TEST(LightEncodingBuffer, ScramblesByTheRunningTerms) {
    const struct {
        unsigned char first;  // the first byte
        int h;                // half of it, as the scrambler takes it
        unsigned char inner;  // every inner byte
    } cases[] = {
        {0x00, 0, 0x00}, {0x10, 8, 0x00}, {0xF1, -7, 0x00},  // -15 / 2 rounds toward zero
        {0xFF, 0, 0x00},                                     // -1 / 2 is 0, not -1
        {0x00, 0, 0x80},                                     // the terms are added modulo 256
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        std::string s(40, static_cast<char>(c.inner));
        s.front() = static_cast<char>(c.first);
        s.back() = '\0';
        tt::lightEncodeBuffer(&s[0], static_cast<int>(s.size()));
        for (int i = 1; i <= 38; ++i) {
            if (i & 2)
                continue;
            const int firstTerm = (i & 1) ? ~c.h - (i - 1) : 0;
            const int thirdTerm = (i & 4) ? i / 2 : 0;
            EXPECT_EQ((c.inner + firstTerm - thirdTerm) & 0xFF, static_cast<unsigned char>(s[i]))
                << "at " << i;
        }
    }
    // zeros: 0xFF at 1, 0xFE at 4, 0xF9 at 5, 0x00 at 8, 0xF7 at 9, 0xED at 13
    std::string zeros(16, '\0');
    tt::lightEncodeBuffer(&zeros[0], 16);
    EXPECT_EQ(std::string("\xFF\xFE\xF9\x00\xF7\xED", 6),
              std::string({zeros[1], zeros[4], zeros[5], zeros[8], zeros[9], zeros[13]}));
}

TEST(LightEncodingBinary, RoundTripsAndExamples) {
    // Equal bytes at different positions must encode differently, so the position enters the
    // result.
    char data[2] = {0x12, 0x12};
    CTTUtil::lightBinaryEncode(data, 2);
    EXPECT_EQ(0x21, data[0]);
    EXPECT_EQ(0x20, data[1]);
    for (const std::string& original : samples()) {
        std::string s = original;
        CTTUtil::lightBinaryEncode(&s[0], static_cast<int>(s.size()));
        CTTUtil::lightBinaryDecode(&s[0], static_cast<int>(s.size()));
        ASSERT_EQ(original, s) << "length " << s.size();
    }
    // The array still holds the encoded bytes from above, and a negative length must not change
    // them.
    CTTUtil::lightBinaryEncode(data, -1);
    EXPECT_EQ(0x21, data[0]);
}

TEST(LightEncodingText, ExamplesAndRoundTrips) {
    struct Case {
        std::string text, encoded;
    };
    // Each byte has its position added and is then written as two hex digits: 0x61 + 0, 0x62 + 1
    // and 0x63 + 2 give 61, 63 and 65.
    const Case cases[] = {
        {"abc", "616365"},
        {"", ""},
        {"a\xff", "6100"},  // 0xFF at position 1 wraps to 00
        {std::string("\0\0", 2), "0001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encoded, CTTUtil::getLightEncodedString(c.text));
        EXPECT_EQ(c.text, CTTUtil::getLightDecodedString(c.encoded));
    }
    // odd lengths ignore the last character; any characters decode by the arithmetic
    EXPECT_EQ("abc", CTTUtil::getLightDecodedString("616365F"));
    EXPECT_EQ("", CTTUtil::getLightDecodedString("6"));
    // The sum is 16 * 112 + 67 = 1859, and its low byte is 67, "C". Adding 9 to the high digit
    // equals subtracting 55 here, because the difference of 64 times 16 is a multiple of 256.
    EXPECT_EQ(std::string(1, static_cast<char>(16 * ('g' + 9) + ('z' - 55))),
              CTTUtil::getLightDecodedString("gz"));
    // The two characters count as -1 and -2, so the sum is -16 - 50 = -66, which is the byte 0xBE.
    EXPECT_EQ(std::string(1, static_cast<char>(16 * -1 + (-2 - 48))),
              CTTUtil::getLightDecodedString("\xff\xfe"));
    for (const std::string& original : samples()) {
        const std::string encoded = CTTUtil::getLightEncodedString(original);
        ASSERT_EQ(2 * original.size(), encoded.size());
        ASSERT_EQ(std::string::npos, encoded.find_first_not_of("0123456789ABCDEF"));
        ASSERT_EQ(original, CTTUtil::getLightDecodedString(encoded)) << "length " << original.size();
    }
}

TEST(LightEncodingCrc, XmodemCheckValueAndBoostOnRandomData) {
    EXPECT_EQ(0x31C3, CTTUtil::getCRC(std::string("123456789")));
    EXPECT_EQ(0x31C3, CTTUtil::getCRC("123456789", 9));
    // The register starts at 0 and no final value is mixed in, so no input gives 0.
    EXPECT_EQ(0, CTTUtil::getCRC(std::string()));
    EXPECT_EQ(0, CTTUtil::getCRC("abc", 0));
    EXPECT_EQ(0, CTTUtil::getCRC("abc", -3));
    for (const std::string& data : samples()) {
        // The parameters are width, polynomial, initial value, final XOR, and no bit reflection of
        // input or output.
        boost::crc_optimal<16, 0x1021, 0, 0, false, false> crc;
        crc.process_bytes(data.data(), data.size());
        ASSERT_EQ(crc.checksum(), CTTUtil::getCRC(data)) << "length " << data.size();
        ASSERT_EQ(crc.checksum(), CTTUtil::getCRC(data.data(), static_cast<int>(data.size())));
    }
}

TEST(LightEncodingCopies, DataToStringAndBack) {
    const char data[] = {'a', '\0', 'b', 'c', 'd'};
    // The arguments after the data are start and length, and a zero byte is copied like any other.
    EXPECT_EQ(std::string("\0b", 2), CTTUtil::dataToString(data, 1, 2));
    EXPECT_EQ("", CTTUtil::dataToString(data, 1, 0));
    EXPECT_EQ("", CTTUtil::dataToString(data, 1, -4));
    char target[6] = {'-', '-', '-', '-', '-', '-'};
    // Writing starts at offset 2 and covers three bytes. The last "-" must survive, which shows
    // that no terminator is added.
    CTTUtil::stringToData(std::string("x\0y", 3), target, 2);
    EXPECT_EQ(std::string("--x\0y-", 6), std::string(target, 6));
    CTTUtil::stringToData("", target, 6);  // nothing to copy, nothing written
}

TEST(LightEncodingUnique, FormAndDifference) {
    std::set<std::string> readable;
    for (int i = 0; i < 50; ++i) {
        const std::string s = CTTUtil::generateUniqueReadableString();
        ASSERT_EQ(16u, s.size());
        ASSERT_EQ(std::string::npos, s.find_first_not_of("0123456789ABCDEF")) << s;
        readable.insert(s);
    }
    // One chance repeat among the 50 is tolerated.
    EXPECT_GE(readable.size(), 49u);
    std::set<std::string> raw;
    for (int i = 0; i < 50; ++i) {
        const std::string s = CTTUtil::generateUniqueString();
        ASSERT_EQ(16u, s.size());
        raw.insert(s);
    }
    EXPECT_GE(raw.size(), 49u);
}

// generateUniqueString's bytes are "1234567890123456" plus sixteen random bytes plus the digits of the
// millisecond time and of the seconds since 1970, each text adding 0 at and past its end. The random bytes
// are the ones that generateUniqueReadableString draws from the same seed (eight a call); the two times are
// read before and after the call, and one pair of them must explain all sixteen bytes.
TEST(LightEncodingUnique, ComposedOfBaseRandomBytesAndTimes) {
    CTTUtil::generateUniqueReadableString();  // the one seeding, if not done yet
    std::srand(4321);
    std::string randomHex = CTTUtil::generateUniqueReadableString();
    randomHex += CTTUtil::generateUniqueReadableString();  // after the first: r8 to r15
    const int msBefore = VDateTime::getTimeInMs();
    const unsigned long long secondsBefore = VDateTime::getSecondsSince1970();
    std::srand(4321);
    const std::string unique = CTTUtil::generateUniqueString();
    const int msAfter = VDateTime::getTimeInMs();
    const unsigned long long secondsAfter = VDateTime::getSecondsSince1970();
    ASSERT_EQ(16u, unique.size());
    // What the random bytes and the base leave: the sum of the two texts' bytes at each position.
    std::vector<int> timesPart(16);
    for (int i = 0; i < 16; ++i) {
        const int random = std::stoi(randomHex.substr(2 * i, 2), nullptr, 16);
        timesPart[i] = (static_cast<unsigned char>(unique[i]) - "1234567890123456"[i] - random) & 0xFF;
    }
    const auto byteAt = [](const std::string& text, int i) {
        return i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0;
    };
    bool explained = false;
    for (int ms = msBefore; ms <= msAfter && !explained; ++ms) {
        for (unsigned long long s = secondsBefore; s <= secondsAfter && !explained; ++s) {
            const std::string msText = std::to_string(ms);
            const std::string secondsText = std::to_string(s);
            bool all = true;
            for (int i = 0; i < 16; ++i)
                all = all && timesPart[i] == ((byteAt(msText, i) + byteAt(secondsText, i)) & 0xFF);
            explained = all;
        }
    }
    std::string parts;
    for (int part : timesPart)
        parts += std::to_string(part) + " ";
    EXPECT_TRUE(explained) << "times " << msBefore << ".." << msAfter << " ms, " << secondsBefore << ".."
                           << secondsAfter << " s; the bytes leave " << parts;
}

// The readable strings seed the generator on their first call only; the raw ones never seed. After a
// reseed by hand, both continue the sequence that the seed gives.
TEST(LightEncodingUnique, SeedingOnce) {
    // Without this call the first string after srand(1234) could trigger the seeding and replace
    // that seed, and a would then differ from b.
    CTTUtil::generateUniqueReadableString();  // the one seeding, if not done yet
    std::srand(1234);
    const std::string a = CTTUtil::generateUniqueReadableString();
    std::srand(1234);
    const std::string b = CTTUtil::generateUniqueReadableString();
    EXPECT_EQ(a, b);
    std::srand(99);
    CTTUtil::generateUniqueString();  // draws 16 numbers and does not seed
    // This is the 17th number after the seed. The loop below skips 16 by hand, so a different
    // number of draws or a hidden reseed would make the two disagree.
    const int after = std::rand();
    std::srand(99);
    for (int i = 0; i < 16; ++i)
        std::rand();
    EXPECT_EQ(std::rand(), after);
}

}  // namespace
