#include "orlit/util/numberParse.h"

#include <gtest/gtest.h>

#include "support/commaLocale.h"

#include <QLocale>
#include <QString>
#include <boost/lexical_cast.hpp>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Equal values, NaN equal to NaN, and zeros only of the same sign.
bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

TEST(StringToFloat, InfinityWordsNumbersAndRefusals) {
    struct Case {
        const char* text;
        bool negativesAllowed;
        bool infinityIsMinusOne;
        bool ok;
        float value;
    };
    const Case cases[] = {
        // infinity words, negative values allowed: case, prefix only, leading spaces
        {"inf", true, false, true, FLT_MAX},
        {"INF", true, false, true, FLT_MAX},
        {"Inf", true, false, true, FLT_MAX},
        {"Infinity", true, false, true, FLT_MAX},
        {"+inf", true, false, true, FLT_MAX},
        {"-Infinity", true, false, true, -FLT_MAX},
        {"-INF", true, true, true, -FLT_MAX},  // the second bool is not read here
        {"   inf", true, false, true, FLT_MAX},
        {"infx", true, false, true, FLT_MAX},
        {"+infinite", true, false, true, FLT_MAX},
        // only code 32 is skipped before the word: after a tab, Qt reads "inf" itself, as a true infinity
        {"\tinf", true, false, true, inf},
        {" nan", true, false, true, nan},
        {"in", true, false, false, 0.0f},
        {"-in", true, false, false, 0.0f},
        {"i", true, false, false, 0.0f},
        // negative values not allowed
        {"inf", false, false, true, FLT_MAX},
        {"inf", false, true, true, -1.0f},
        {"+INF", false, true, true, -1.0f},
        {"-inf", false, false, true, 0.0f},
        {"-inf", false, true, true, 0.0f},
        {"-2.5", false, false, true, 0.0f},
        {"2.5", false, false, true, 2.5f},
        {"-0", false, false, true, -0.0f},  // not below zero: stored as converted
        // numbers through Qt: white space around them is fine, '.' is the decimal point
        {"2.5", true, false, true, 2.5f},
        {"-2.5", true, false, true, -2.5f},
        {"  1e3 ", true, false, true, 1000.0f},
        {"+1", true, false, true, 1.0f},
        {"3.4028234e38", true, false, true, FLT_MAX},
        {"3.40282347e+38", true, false, true, FLT_MAX},  // rounds to FLT_MAX (see RoundsToTheNearestFloat)
        // a number with more after it is no number
        {"2.5abc", true, false, false, 0.0f},
        {"1.5 2", true, false, false, 0.0f},
        {"1e5x", false, false, false, 0.0f},
        {"1e5.0", true, false, false, 0.0f},
        {"-2.5-", false, false, false, 0.0f},
        // not numbers: the value Qt yields is stored anyway
        {"", true, false, false, 0.0f},
        {"   ", true, false, false, 0.0f},
        {"1,5", true, false, false, 0.0f},
        {"abc", false, false, false, 0.0f},
        {"0x10", true, false, false, 0.0f},
        {"1e39", true, false, false, inf},  // out of the float range: refused, and infinity stored
        {"-1e39", false, false, false, -inf},
    };
    for (const Case& c : cases) {
        float value = 123.0f;
        EXPECT_EQ(tt::stringToFloat(c.text, value, c.negativesAllowed, c.infinityIsMinusOne), c.ok)
            << "text=\"" << c.text << "\" negatives=" << c.negativesAllowed;
        EXPECT_TRUE(sameFloat(value, c.value))
            << "text=\"" << c.text << "\" negatives=" << c.negativesAllowed << " value=" << value;
    }
}

// At the ends of the float range, both parsers round the text to the nearest float (ties to even): a text
// that rounds to FLT_MAX is FLT_MAX, one that rounds to infinity is out of range, one that is not zero but
// rounds to zero is refused by stringToFloat (which then stores 0) and a zero for getValidFloat.
TEST(StringToFloat, RoundsToTheNearestFloatAtTheEndsOfTheRange) {
    struct Case {
        const char* text;
        bool userOk;  // stringToFloat, negative values allowed
        float userValue;
        bool strictOk;  // getValidFloat
        float strictValue;
    };
    const float smallest = std::numeric_limits<float>::denorm_min();
    const Case cases[] = {
        {"3.40282347e+38", true, FLT_MAX, true, FLT_MAX},
        {"-3.40282347e+38", true, -FLT_MAX, true, -FLT_MAX},
        {"3.4028235e38", true, FLT_MAX, true, FLT_MAX},
        {"3.4028234663852886e38", true, FLT_MAX, true, FLT_MAX},  // FLT_MAX itself
        // half an ulp above FLT_MAX is 2^128 - 2^103: just below it rounds down, the tie itself goes to the
        // even neighbour, 2^128, which is infinity
        {"340282356779733661637539395458142568447", true, FLT_MAX, true, FLT_MAX},
        {"340282356779733661637539395458142568448", false, inf, false, 0.0f},
        {"-340282356779733661637539395458142568448", false, -inf, false, 0.0f},
        {"3.4028236e38", false, inf, false, 0.0f},
        {"-3.4028236e38", false, -inf, false, 0.0f},
        {"1e39", false, inf, false, 0.0f},
        // the smallest subnormal is 2^-149; half of it, 2^-150, ties to the even neighbour zero
        {"1e-45", true, smallest, true, smallest},
        {"7.1e-46", true, smallest, true, smallest},
        {"7.0064923216240854e-46", true, smallest, true, smallest},  // just above 2^-150
        {"7."
         "006492321624085354618647916449580656401309709382578858785341419448955413429303007433190941810607910"
         "15625e-46",
         false, 0.0f, true, 0.0f},  // 2^-150 itself
        {"7.0064923216240854e-46x", false, 0.0f, false, 0.0f},
        {"7e-46", false, 0.0f, true, 0.0f},
        {"-7e-46", false, 0.0f, true, -0.0f},
        {"0e99", true, 0.0f, true, 0.0f},
        {"-0.0", true, -0.0f, true, -0.0f},
    };
    for (const Case& c : cases) {
        float user = 123.0f;
        EXPECT_EQ(tt::stringToFloat(c.text, user, true, false), c.userOk) << c.text;
        EXPECT_TRUE(sameFloat(user, c.userValue)) << c.text << " stored " << user;
        float strict = 123.0f;
        EXPECT_EQ(tt::getValidFloat(c.text, strict), c.strictOk) << c.text;
        EXPECT_TRUE(sameFloat(strict, c.strictOk ? c.strictValue : 123.0f)) << c.text << " stored " << strict;
    }
    // Without negative values, a negative number that is in range stores 0.
    float value = 5.0f;
    EXPECT_TRUE(tt::stringToFloat("-3.40282347e+38", value, false, false));
    EXPECT_TRUE(sameFloat(value, 0.0f));
    EXPECT_FALSE(tt::stringToFloat("-3.4028236e38", value, false, false));
    EXPECT_TRUE(sameFloat(value, -inf));
}

TEST(StringToFloat, NullTextAndLongTexts) {
    for (bool negatives : {true, false}) {
        float value = 5.0f;
        EXPECT_FALSE(tt::stringToFloat(nullptr, value, negatives, false));
        EXPECT_EQ(value, 0.0f);
    }
    // A megabyte of spaces before the word, and a megabyte of digits (a huge number: out of range).
    std::string spaces(1 << 20, ' ');
    float value = 0.0f;
    EXPECT_TRUE(tt::stringToFloat((spaces + "-inf").c_str(), value, true, false));
    EXPECT_EQ(value, -FLT_MAX);
    EXPECT_FALSE(tt::stringToFloat(std::string(1 << 20, '7').c_str(), value, true, false));
    EXPECT_TRUE(tt::stringToFloat((std::string(1 << 20, '0') + "2.5").c_str(), value, true, false));
    EXPECT_EQ(value, 2.5f);
    // Far below the float range: Qt refuses an underflow.
    EXPECT_FALSE(tt::stringToFloat(("0." + std::string(1 << 20, '0') + "5").c_str(), value, true, false));
}

TEST(StringToInt, StoresInEveryCase) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {" 12 ", true, 12},
        {"+5", true, 5},
        {"-2147483648", true, INT_MIN},
        {"2147483647", true, INT_MAX},
        // refusals store 0
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999999", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
        {"12a", false, 0},
        {"", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        int value = 77;
        EXPECT_EQ(tt::stringToInt(c.text, value), c.ok) << "text=\"" << c.text << "\"";
        EXPECT_EQ(value, c.value) << "text=\"" << c.text << "\"";
    }
    int value = 77;
    EXPECT_FALSE(tt::stringToInt(nullptr, value));
    EXPECT_EQ(value, 0);
}

TEST(GetValidInt, WholeTextMustBeOneInt) {
    struct Case {
        std::string text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"42", true, 42},
        {"+42", true, 42},
        {"-42", true, -42},
        {"0", true, 0},
        {"-0", true, 0},
        {"007", true, 7},
        {"-2147483648", true, INT_MIN},
        {"2147483647", true, INT_MAX},
        {"+2147483647", true, INT_MAX},
        {"-000000000000000000000000002147483648", true, INT_MIN},
        // out of range, one past each end and far past
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967296", false, 0},
        {"4294967338", false, 0},  // wraps to 42 in 32 bits
        {std::string(100000, '9'), false, 0},
        // anything besides one sign and digits
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"+-1", false, 0},
        {"--1", false, 0},
        {" 42", false, 0},
        {"42 ", false, 0},
        {"4.2", false, 0},
        {"4e2", false, 0},
        {"0x2A", false, 0},
        {"1,000", false, 0},
        {std::string("4\0"
                     "2",
                     3),
         false, 0},
    };
    for (const Case& c : cases) {
        int value = 12345;
        EXPECT_EQ(tt::getValidInt(c.text, value), c.ok) << "text=\"" << c.text.substr(0, 40) << "\"";
        EXPECT_EQ(value, c.ok ? c.value : 12345) << "text=\"" << c.text.substr(0, 40) << "\"";
    }
}

TEST(GetValidFloat, WholeTextMustBeOneFloat) {
    struct Case {
        std::string text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5f},
        {"-2e3", true, -2000.0f},
        {"+.5", true, 0.5f},
        {"5.", true, 5.0f},
        {"1E+2", true, 100.0f},
        {"-0", true, -0.0f},
        {"0.1", true, 0.1f},
        {"3.40282347e+38", true, FLT_MAX},
        {"-3.40282347e38", true, -FLT_MAX},
        {"3.4028235677e38", true, FLT_MAX},  // just below half an ulp past FLT_MAX: rounds down
        {"1e-45", true, 1.4e-45f},           // the smallest subnormal
        {"7.1e-46", true, 1.4e-45f},         // rounds up to it
        // too small for a float: a zero of the text's sign
        {"7e-46", true, 0.0f},
        {"-1e-50", true, -0.0f},
        {"1e-999999999999999", true, 0.0f},
        {"0.000000000000000000000000000000000000000000000000001", true, 0.0f},
        {"0e999999999", true, 0.0f},
        // NaN and infinity words in any case, with an optional sign
        {"NaN", true, nan},
        {"-nan", true, -nan},
        {"nan(123)", true, nan},
        {"nan()", true, nan},
        {"inf", true, inf},
        {"-Infinity", true, -inf},
        {"+INF", true, inf},
        // too large for a float
        {"3.4028236e38", false, 0.0f},
        {"1e39", false, 0.0f},
        {"-1e39", false, 0.0f},
        {"1" + std::string(50, '0'), false, 0.0f},
        {"1e999999999999999999999", false, 0.0f},
        // incomplete or extra text
        {"", false, 0.0f},
        {"1.5e", false, 0.0f},
        {"1.5E+", false, 0.0f},
        {"1e-", false, 0.0f},
        {" 1.5", false, 0.0f},
        {"1.5 ", false, 0.0f},
        {".", false, 0.0f},
        {"-", false, 0.0f},
        {"e5", false, 0.0f},
        {".e5", false, 0.0f},
        {"1.2.3", false, 0.0f},
        {"1e5.0", false, 0.0f},
        {"1,5", false, 0.0f},
        {"0x1p3", false, 0.0f},
        {"in", false, 0.0f},
        {"infinit", false, 0.0f},
        {"infx", false, 0.0f},
        {"nanx", false, 0.0f},
        {"nan(", false, 0.0f},
        {"nan)", false, 0.0f},
        {"++1", false, 0.0f},
    };
    for (const Case& c : cases) {
        float value = 12345.0f;
        EXPECT_EQ(tt::getValidFloat(c.text, value), c.ok) << "text=\"" << c.text.substr(0, 40) << "\"";
        EXPECT_TRUE(sameFloat(value, c.ok ? c.value : 12345.0f))
            << "text=\"" << c.text.substr(0, 40) << "\" value=" << value;
    }
}

TEST(GetValidFloat, MegabyteTexts) {
    float value = 0.0f;
    EXPECT_TRUE(tt::getValidFloat(std::string(1 << 20, '0') + "1.25", value));
    EXPECT_EQ(value, 1.25f);
    EXPECT_TRUE(tt::getValidFloat("0." + std::string(1 << 20, '0') + "1e1048580", value));
    EXPECT_EQ(value, 1e3f);
    EXPECT_FALSE(tt::getValidFloat(std::string(1 << 20, '9'), value));
    EXPECT_FALSE(tt::getValidFloat(std::string(1 << 20, '.'), value));
}

TEST(Parsers, IgnoreTheProcessLocale) {
    CommaLocale comma;
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the comma locale is not in effect";

    float f = 0.0f;
    EXPECT_TRUE(tt::getValidFloat("1.5", f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(tt::getValidFloat("1,5", f));
    EXPECT_FALSE(tt::getValidFloat("1.234,5", f));
    int i = 0;
    EXPECT_FALSE(tt::getValidInt("1.234", i));
    EXPECT_TRUE(tt::getValidInt("1234", i));
    EXPECT_EQ(i, 1234);
    EXPECT_TRUE(tt::stringToFloat("2.5", f, true, false));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(tt::stringToFloat("2,5", f, true, false));
    EXPECT_FALSE(tt::stringToInt("1.234", i));
}

TEST(Limits, UpperBoundFirstThenLowerBound) {
    struct Case {
        float lower, upper, value, expected;
    };
    const Case cases[] = {
        {0, 10, 15, 10}, {0, 10, -5, 0},  {0, 10, 5, 5},
        {0, 10, 10, 10}, {10, 0, 5, 10},  // crossed bounds: the lower bound wins
        {10, 0, -5, 10}, {10, 0, 15, 10}, {-3, -1, -2, -2},
    };
    for (const Case& c : cases) {
        const int lower = static_cast<int>(c.lower), upper = static_cast<int>(c.upper);
        const int intValue = static_cast<int>(c.value), intExpected = static_cast<int>(c.expected);
        EXPECT_EQ(tt::getLimitedInt(lower, upper, intValue), intExpected)
            << c.lower << " " << c.upper << " " << c.value;
        EXPECT_EQ(tt::getLimitedFloat(c.lower, c.upper, c.value), c.expected);
        EXPECT_EQ(tt::getLimitedDouble(c.lower, c.upper, c.value), static_cast<double>(c.expected));
        int i = intValue;
        tt::limitValue(lower, upper, i);
        EXPECT_EQ(i, intExpected);
        i = intValue;
        tt::limitValue(lower, upper, &i);
        EXPECT_EQ(i, intExpected);
        float f = c.value;
        tt::limitValue(c.lower, c.upper, f);
        EXPECT_EQ(f, c.expected);
        double d = c.value;
        tt::limitDoubleValue(c.lower, c.upper, d);
        EXPECT_EQ(d, static_cast<double>(c.expected));
    }
    EXPECT_EQ(tt::getLimitedInt(INT_MIN, INT_MAX, INT_MIN), INT_MIN);
    EXPECT_EQ(tt::getLimitedInt(INT_MIN, INT_MAX, INT_MAX), INT_MAX);
}

TEST(Limits, NaNValueStaysAndNaNBoundHasNoEffect) {
    EXPECT_TRUE(std::isnan(tt::getLimitedFloat(0, 1, nan)));
    EXPECT_TRUE(std::isnan(tt::getLimitedDouble(0, 1, std::nan(""))));
    EXPECT_EQ(tt::getLimitedFloat(nan, 1, 2), 1.0f);
    EXPECT_EQ(tt::getLimitedFloat(0, nan, -2), 0.0f);
    EXPECT_EQ(tt::getLimitedFloat(nan, nan, 7), 7.0f);
    float f = nan;
    tt::limitValue(0.0f, 1.0f, f);
    EXPECT_TRUE(std::isnan(f));
    // Values already in range are not written: a negative zero keeps its sign against a zero lower bound.
    float negativeZero = -0.0f;
    tt::limitValue(0.0f, 1.0f, negativeZero);
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(Limits, ArrayFormsLimitEachElementAndNoMore) {
    // Every element meets a value below, inside and above the range 0..1 in turn (a value above both
    // bounds would come out the same with the bounds swapped; one below or inside would not), and the
    // float after the array is left alone.
    const float below = -1.0f, inside = 0.5f, above = 2.0f;
    const float rows[3][3] = {{below, inside, above}, {inside, above, below}, {above, below, inside}};
    auto limitedOf = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
    for (const auto& row : rows) {
        float pair[3] = {row[0], row[1], 99.0f};
        tt::limitValue(0.0f, 1.0f, pair);
        EXPECT_EQ(pair[0], limitedOf(row[0])) << row[0];
        EXPECT_EQ(pair[1], limitedOf(row[1])) << row[1];
        EXPECT_EQ(pair[2], 99.0f);  // the third float is not part of the pair
        float triple[4] = {row[0], row[1], row[2], 99.0f};
        tt::limit3ArrayValue(0.0f, 1.0f, triple);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(triple[i], limitedOf(row[i])) << "element " << i << " was " << row[i];
        EXPECT_EQ(triple[3], 99.0f);
    }
    int single[2] = {20, 30};
    tt::limitValue(0, 10, single);
    EXPECT_EQ(single[0], 10);
    EXPECT_EQ(single[1], 30);
}

// The strict parsers must agree with boost::lexical_cast (in the classic locale) on every text: the same
// refusals and the same values. The texts mix random characters of the number syntax with renderings of
// random values near the ends of the ranges.
std::string randomText(std::mt19937_64& rng, const char* alphabet, std::size_t maxLength) {
    const std::size_t alphabetSize = std::strlen(alphabet);
    std::string text(rng() % (maxLength + 1), ' ');
    for (char& c : text)
        c = alphabet[rng() % alphabetSize];
    return text;
}

TEST(GetValidInt, AgreesWithLexicalCast) {
    std::mt19937_64 rng(20261222);
    long long mismatches = 0;
    long long accepted = 0;
    const int total = 2000000;
    for (int n = 0; n < total; ++n) {
        std::string text;
        switch (n % 4) {
            case 0:
                text = randomText(rng, "0123456789+- .x", 13);
                break;
            case 1:
                text = randomText(rng, "0123456789", 12);
                break;
            case 2: {  // near the ends of the range, sometimes with a sign or leading zeros
                const long long v =
                    static_cast<long long>(rng() % 200) - 100 +
                    ((rng() & 1) ? 2147483647LL : -2147483648LL) * static_cast<long long>(rng() % 2);
                text = std::to_string(v);
                if (rng() % 4 == 0)
                    text.insert(text[0] == '-' ? 1 : 0, std::string(rng() % 20, '0'));
                if (v >= 0 && rng() % 4 == 0)
                    text.insert(0, "+");
                break;
            }
            default:
                text = std::to_string(static_cast<long long>(rng()) >> (rng() % 64));
                break;
        }
        int ours = -7, theirs = -7;
        const bool ourOk = tt::getValidInt(text, ours);
        const bool theirOk = boost::conversion::try_lexical_convert(text, theirs);
        accepted += theirOk ? 1 : 0;
        if (ourOk != theirOk || (ourOk && ours != theirs)) {
            if (++mismatches <= 10)
                ADD_FAILURE() << "text=\"" << text << "\" ours=" << ourOk << "/" << ours
                              << " lexical_cast=" << theirOk << "/" << theirs;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The texts must exercise both answers, or the comparison proves little.
    EXPECT_GT(accepted, total / 5);
    EXPECT_LT(accepted, total - total / 5);
}

TEST(GetValidFloat, AgreesWithLexicalCast) {
    std::mt19937_64 rng(42);
    long long mismatches = 0;
    long long accepted = 0;
    const int total = 1000000;
    auto randomFloat = [&rng]() {
        std::uint32_t bits = static_cast<std::uint32_t>(rng());
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    };
    for (int n = 0; n < total; ++n) {
        std::string text;
        char buffer[128];
        switch (n % 6) {
            case 0:
                text = randomText(rng, "0123456789.eE+-", 10);
                break;
            case 1:
                text = randomText(rng, "0123456789.e-", 6) + randomText(rng, "0123456789", 4);
                break;
            case 2:  // words, their pieces and mixed case
                text = randomText(rng, "+-infINFatyTYn()", 9);
                break;
            case 3: {  // shortest and rounded decimal forms of random floats, subnormals and extremes
                       // included
                const float f = randomFloat();
                const auto r =
                    (rng() & 1) ? std::to_chars(buffer, buffer + sizeof(buffer), f)
                                : std::to_chars(buffer, buffer + sizeof(buffer), f,
                                                std::chars_format::scientific, static_cast<int>(rng() % 12));
                text.assign(buffer, r.ptr);
                break;
            }
            case 4: {  // double values near the ends of the float range, where rounding decides the outcome
                const double edge = (rng() & 1) ? 3.4028235677973366e38 : 7.00649232162408535e-46;
                const double v = edge * (1.0 + (static_cast<double>(rng() % 2001) - 1000.0) * 1e-10);
                const auto r = std::to_chars(buffer, buffer + sizeof(buffer), (rng() & 1) ? v : -v,
                                             std::chars_format::scientific, static_cast<int>(rng() % 17));
                text.assign(buffer, r.ptr);
                break;
            }
            default: {  // huge exponents and long mantissas
                text = randomText(rng, "0123456789", 3) + "." + randomText(rng, "0", 60) +
                       randomText(rng, "123", 2) + "e" + ((rng() & 1) ? "-" : "") +
                       randomText(rng, "0123456789", 22);
                break;
            }
        }
        float ours = -7.0f, theirs = -7.0f;
        const bool ourOk = tt::getValidFloat(text, ours);
        const bool theirOk = boost::conversion::try_lexical_convert(text, theirs);
        accepted += theirOk ? 1 : 0;
        if (ourOk != theirOk || (ourOk && !sameFloat(ours, theirs))) {
            if (++mismatches <= 10)
                ADD_FAILURE() << "text=\"" << text << "\" ours=" << ourOk << "/" << ours
                              << " lexical_cast=" << theirOk << "/" << theirs;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The texts must exercise both answers, or the comparison proves little.
    EXPECT_GT(accepted, total / 5);
    EXPECT_LT(accepted, total - total / 5);
}

// Away from the top of the float range, where Qt 6.8 changed its range check, stringToFloat answers what
// QString::toFloat answers on every Qt from 5.15 to 6.11: the same numbers, white space and refusals.
TEST(StringToFloat, AgreesWithQtBelowTheTopOfTheRange) {
    std::mt19937_64 rng(7);
    long long mismatches = 0;
    long long accepted = 0;
    const int total = 200000;
    for (int n = 0; n < total; ++n) {
        std::string text;
        char buffer[64];
        if (n % 3 == 2) {  // renderings of random floats, with white space around some
            std::uint32_t bits = static_cast<std::uint32_t>(rng());
            float f;
            std::memcpy(&f, &bits, sizeof(f));
            const auto r = std::to_chars(buffer, buffer + sizeof(buffer), f, std::chars_format::scientific,
                                         static_cast<int>(rng() % 10));
            text.assign(buffer, r.ptr);
            if (rng() % 4 == 0) {
                std::string padded = randomText(rng, " \t\n", 2);
                padded += text;
                padded += randomText(rng, " \t\n", 2);
                text = padded;
            }
        } else {
            text = randomText(rng, n % 3 == 0 ? "0123456789.eE+- \t" : "0123456789.e-nNaA", 9);
        }
        const std::size_t first = text.find_first_not_of(' ');
        if (first != std::string::npos && (text[first] == 'i' || text[first] == 'I'))
            continue;  // the infinity words are ours alone
        bool qtOk = false;
        const float qts = QString::fromStdString(text).toFloat(&qtOk);
        float ours = -7.0f;
        const bool ourOk = tt::stringToFloat(text.c_str(), ours, true, false);
        if (!qtOk && std::isinf(qts) && ourOk && std::fabs(ours) == FLT_MAX)
            continue;  // rounds to FLT_MAX: Qt before 6.8 refuses it
        accepted += ourOk ? 1 : 0;
        // A refused underflow stores 0; Qt 6.8 and later give it the text's sign.
        const bool sameValue = sameFloat(ours, qts) || (!qtOk && ours == 0.0f && qts == 0.0f);
        if (ourOk != qtOk || !sameValue) {
            if (++mismatches <= 10)
                ADD_FAILURE() << "text=\"" << text << "\" ours=" << ourOk << "/" << ours << " Qt=" << qtOk
                              << "/" << qts;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(accepted, total / 5);
    EXPECT_LT(accepted, total - total / 5);
}

}  // namespace
