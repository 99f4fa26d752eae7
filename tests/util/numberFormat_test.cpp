#include "orlit/util/numberFormat.h"

#include <gtest/gtest.h>

#include "support/commaLocale.h"

#include <QLocale>
#include <QThread>
#include <algorithm>
#include <boost/format.hpp>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <random>
#include <string>

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

enum class Notation { E, F, D, AngleE, AngleF };

std::string format(Notation notation, bool plus, double value, int decimals) {
    const float f = static_cast<float>(value);
    switch (notation) {
        case Notation::E:
            return tt::getEString(plus, f, decimals);
        case Notation::F:
            return tt::getFString(plus, f, decimals);
        case Notation::D:
            return tt::getDString(plus, value, decimals);
        case Notation::AngleE:
            return tt::getAngleEString(plus, f, decimals);
        case Notation::AngleF:
            return tt::getAngleFString(plus, f, decimals);
    }
    return {};
}

TEST(QtNotation, FixedExponentAndAngles) {
    struct Case {
        Notation notation;
        bool plus;
        double value;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        // exponent notation: one digit before the point, signed exponent of at least two digits
        {Notation::E, false, 12.5, 3, "1.250e+01"},
        {Notation::E, true, 12.5, 3, "+1.250e+01"},
        {Notation::E, false, 0.0, 2, "0.00e+00"},
        {Notation::E, true, -1.5, 1, "-1.5e+00"},
        {Notation::E, false, 1e10, 0, "1e+10"},
        {Notation::E, false, 1e-40, 3, "1.000e-40"},  // a subnormal float
        {Notation::E, false, FLT_MAX, 4, "3.4028e+38"},
        {Notation::E, false, 1.5, -1, "1.500000e+00"},  // a negative count means Qt's default of 6
        // fixed notation; the plus sign goes to zero but not to NaN
        {Notation::F, true, 0.0, 2, "+0.00"},
        {Notation::F, true, -1.5, 1, "-1.5"},
        {Notation::F, false, 1.5, 1, "1.5"},
        {Notation::F, true, -0.0, 1, "+0.0"},  // Qt writes no sign for a negative zero
        {Notation::F, false, 1234567.0, 1, "1234567.0"},
        {Notation::F, false, 0.125, 2, "0.13"},  // Qt rounds a tie away from zero
        {Notation::F, false, 1e10, 0, "10000000000"},
        {Notation::F, false, 1.5, -7, "1.500000"},
        {Notation::F, true, nan, 2, "nan"},
        {Notation::F, true, inf, 2, "+inf"},
        {Notation::E, false, -inf, 2, "-inf"},
        // double precision stays double
        {Notation::D, true, 0.1, 17, "+0.10000000000000001"},
        {Notation::D, false, 2.5, 0, "3"},
        {Notation::D, false, 1e15, 0, "1000000000000000"},
        // angles: radians times 57.29578 in single precision
        {Notation::AngleF, false, 3.14159274, 1, "180.0"},
        {Notation::AngleF, true, -3.14159274, 1, "-180.0"},
        {Notation::AngleF, true, 0.0, 0, "+0"},
        {Notation::AngleE, true, 1.0, 3, "+5.730e+01"},
        {Notation::AngleE, false, 1.0, 5, "5.72958e+01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.notation, c.plus, c.value, c.decimals), c.expected)
            << "notation=" << static_cast<int>(c.notation) << " plus=" << c.plus << " value=" << c.value
            << " decimals=" << c.decimals;
    }
}

TEST(QtNotation, ManyDecimals) {
    EXPECT_EQ(tt::getFString(false, 1.5f, 400), "1.5" + std::string(399, '0'));
    EXPECT_EQ(tt::getDString(true, 0.5, 100000), "+0.5" + std::string(99999, '0'));
}

TEST(QtNotation, DegreesPerRadianIsTheFloatNearestTo180OverPi) {
    // The angle of one radian comes out as the constant itself.
    const float degrees = std::stof(tt::getAngleFString(false, 1.0f, 6));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &degrees, sizeof(bits));
    EXPECT_EQ(bits, 0x42652EE1u);
}

TEST(IntegerText, SignAndExtremes) {
    struct Case {
        bool plus;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {true, 0, "+0"},
        {true, -3, "-3"},
        {false, 0, "0"},
        {true, 42, "+42"},
        {false, INT_MAX, "2147483647"},
        {true, INT_MAX, "+2147483647"},
        {false, INT_MIN, "-2147483648"},
        {true, INT_MIN, "-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt::getIString(c.plus, c.value), c.expected) << "plus=" << c.plus << " value=" << c.value;
        if (!c.plus) {
            EXPECT_EQ(tt::intToString(c.value), c.expected) << "value=" << c.value;
        }
    }
}

TEST(FloatToEInfString, MarkersAndNegatives) {
    struct Case {
        float value;
        bool negativesOrdinary;
        const char* expected;
    };
    const Case cases[] = {
        {-1.0f, false, "Infinity"},  // a negative value means no limit
        {-1.0f, true, "-1.0000e+00"},
        {FLT_MAX, false, "Infinity"},
        {FLT_MAX, true, "Infinity"},
        {-FLT_MAX, false, "Infinity"},
        {-FLT_MAX, true, "-Infinity"},
        {0.0f, false, "0.0000e+00"},
        {-0.0f, false, "0.0000e+00"},  // not below zero
        {12.5f, false, "1.2500e+01"},
        {3.4028233e38f, true, "3.4028e+38"},  // the float below the marker is an ordinary value
        {inf, true, "inf"},
        {nan, false, "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt::floatToEInfString(c.value, c.negativesOrdinary), c.expected)
            << "value=" << c.value << " negativesOrdinary=" << c.negativesOrdinary;
    }
}

TEST(GetDecimalPos, SinglePrecisionSearch) {
    struct Case {
        float value;
        int largest;
        int expected;
    };
    const Case cases[] = {
        {0.5f, 3, 1},
        {0.05f, 3, 2},
        {0.055f, 3, 3},
        {0.25f, 3, 2},
        {1.0f, 3, 0},
        {1.5f, 3, 1},
        {12.34f, 3, 1},
        {12.04f, 3, 0},
        {0.0001f, 3, 3},  // the limit
        {-0.05f, 3, 2},
        {-12.34f, 3, 1},
        // 0.01 times ten twice stays just below 1 in single precision
        {0.01f, 3, 3},
        {0.01f, 4, 4},
        {0.1f, 3, 1},  // 0.1f times ten rounds to exactly 1 in single precision
        // zero and the largest count
        {0.0f, 5, -1},
        {-0.0f, 5, -1},
        {0.0f, 0, -1},
        {0.5f, 0, 0},
        {123.0f, 0, 0},
        {0.5f, -4, -4},
        // NaN, infinities and magnitudes far beyond an int
        {nan, 7, 7},
        {nan, INT_MAX, INT_MAX},
        {inf, 3, 0},
        {-inf, 3, 0},
        {3e9f, 3, 0},
        {FLT_MAX, 3, 0},
        {1e-45f, 100, 46},  // the smallest subnormal needs 45 multiplications
        {1e-45f, INT_MAX, 46},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt::getDecimalPos(c.value, c.largest), c.expected)
            << "value=" << c.value << " largest=" << c.largest;
    }
}

TEST(FNbFloat, ZeroFilledWithAutomaticDecimals) {
    struct Case {
        int extraWidth;
        float value;
        int decimals;
        bool plus;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0.0012f, 2, false, "0.0012"},
        {2, -3.14159f, 2, false, "-03.14"},
        {3, 1.5f, 2, false, "0001.50"},
        {3, 1.5f, 2, true, "+001.50"},
        {0, 12.0f, 1, false, "12.0"},
        {0, 2.0f, 0, false, "2."},
        {0, 2.0f, 0, true, "+2."},
        {0, 0.00001f, 2, false, "0.0000"},  // the search stops at twice the requested count
        {0, 0.0f, 2, true, "+0.00"},
        {0, -0.0f, 2, true, "-0.00"},
        {0, -0.001f, 1, false, "-0.00"},
        {0, 0.5f, 0, false, "0."},  // a count of 0 allows no extra decimals
        {0, 0.01f, 1, false, "0.01"},
        {0, 0.01f, 2, false, "0.0100"},  // getDecimalPos(0.01, 4) is 4
        {5, 1234.5f, 1, false, "001234.5"},
        {0, 1234567.0f, 1, false, "1234567.0"},
        {0, 16777216.0f, 0, false, "16777216."},
        {0, 2.5f, 0, false, "2."},  // round half to even, like printf
        {0, 3.5f, 0, false, "4."},
        {0, 0.125f, 2, false, "0.12"},  // getDecimalPos(0.125, 4) is 2; the tie rounds to even
        {0, FLT_MAX, 0, true, "+340282346638528859811704183484516925440."},
        // a negative count counts as 0 instead of making a directive boost::format refuses
        {0, 2.0f, -1, false, "2."},
        {0, 1.25f, -3, true, "+1."},
        {0, 0.0f, INT_MIN, false, "0."},
        // a field width that comes out negative means no padding
        {-3, 1.5f, 2, false, "1.50"},
        {INT_MIN, 1.5f, 2, false, "1.50"},
        {INT_MIN, -7.25f, 2, true, "-7.25"},
        // NaN and infinities as boost::format pads them
        {0, nan, 2, false, "000nan"},
        {3, nan, 0, true, "+0nan"},
        {0, inf, 2, true, "+inf"},
        {3, -inf, 2, false, "-000inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt::FNb(c.extraWidth, c.value, c.decimals, c.plus), c.expected)
            << "extraWidth=" << c.extraWidth << " value=" << c.value << " decimals=" << c.decimals
            << " plus=" << c.plus;
    }
}

TEST(FNbFloat, WideFieldsAndManyDecimals) {
    // W = extra width + D + 2, the sign included
    EXPECT_EQ(tt::FNb(40, -1.0f, 1, false), "-" + std::string(39, '0') + "1.0");
    EXPECT_EQ(tt::FNb(300, 1.5f, 2, true), "+" + std::string(299, '0') + "1.50");
    EXPECT_EQ(tt::FNb(0, 1.5f, 100, false), "1.5" + std::string(99, '0'));
    EXPECT_EQ(tt::FNb(0, 1e-30f, 40, false).substr(0, 34), "0.00000000000000000000000000000100");
    const std::string manyDecimals = tt::FNb(0, 1.5f, 100000, false);
    EXPECT_EQ(manyDecimals.size(), 100002u);
    EXPECT_EQ(manyDecimals.find_first_not_of('0', 3), std::string::npos);
}

TEST(FNbOthers, PlainAndZeroFilledIntegers) {
    struct Case {
        int width;
        int value;
        bool plus;
        const char* expected;
    };
    const Case cases[] = {
        {3, 7, false, "007"},
        {3, -7, false, "-07"},
        {3, 7, true, "+07"},
        {0, 42, false, "42"},  // a width of 0 only repeats the zero flag
        {0, 5, false, "5"},
        {2, 5, false, "05"},
        {1, 123, false, "123"},
        {0, 0, true, "+0"},
        {12, INT_MIN, false, "-02147483648"},
        {0, INT_MAX, true, "+2147483647"},
        {-5, 7, true, "+7"},  // a negative width means no padding
        {INT_MIN, -7, false, "-7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt::FNb(c.width, c.value, c.plus), c.expected)
            << "width=" << c.width << " value=" << c.value << " plus=" << c.plus;
    }
    EXPECT_EQ(tt::FNb(1.5f), "1.500000");
    EXPECT_EQ(tt::FNb(-0.0000004f), "-0.000000");
    EXPECT_EQ(tt::FNb(0.1), "0.100000");
    EXPECT_EQ(tt::FNb(1e20), "100000000000000000000.000000");
    EXPECT_EQ(tt::FNb(INT_MIN), "-2147483648");
    EXPECT_EQ(tt::FNb(0), "0");
}

TEST(UserFloat, MarkersPassUnchanged) {
    struct Case {
        float value;
        float factor;
        bool negativesPass;
        float expected;
    };
    const Case cases[] = {
        {-2.0f, 10.0f, true, -2.0f},        {-2.0f, 10.0f, false, -20.0f},
        {3.0f, 10.0f, true, 30.0f},         {0.0f, 10.0f, false, 0.0f},
        {FLT_MAX, 10.0f, false, FLT_MAX},   {FLT_MAX, 0.1f, true, FLT_MAX},
        {-FLT_MAX, 10.0f, false, -FLT_MAX}, {-FLT_MAX, 0.1f, true, -FLT_MAX},
        {1e38f, 10.0f, false, inf},  // only the marker itself is kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt::floatToUserFloat(c.value, c.factor, c.negativesPass), c.expected)
            << "value=" << c.value << " factor=" << c.factor << " negativesPass=" << c.negativesPass;
        EXPECT_EQ(tt::userFloatToFloat(c.value, c.factor, c.negativesPass), c.expected)
            << "value=" << c.value << " factor=" << c.factor << " negativesPass=" << c.negativesPass;
    }
    EXPECT_TRUE(std::isnan(tt::floatToUserFloat(nan, 10.0f, false)));
    EXPECT_TRUE(std::isnan(tt::userFloatToFloat(nan, 10.0f, true)));
}

TEST(NumberTexts, IgnoreTheProcessLocale) {
    CommaLocale comma;
    char probe[32];
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the comma locale is not in effect";
    ASSERT_EQ((boost::format("%i") % 1234567).str(), "1.234.567") << "the C++ global locale does not group";

    EXPECT_EQ(tt::getFString(false, 1234.5f, 2), "1234.50");
    EXPECT_EQ(tt::getDString(true, 1234.5, 1), "+1234.5");
    EXPECT_EQ(tt::getEString(false, 12.5f, 3), "1.250e+01");
    EXPECT_EQ(tt::getAngleFString(false, 3.14159274f, 1), "180.0");
    EXPECT_EQ(tt::getIString(false, 1234567), "1234567");
    EXPECT_EQ(tt::intToString(-1234567), "-1234567");
    EXPECT_EQ(tt::floatToEInfString(12345.0f, true), "1.2345e+04");
    EXPECT_EQ(tt::FNb(0, 1234.5f, 1, false), "1234.5");
    EXPECT_EQ(tt::FNb(0, 1234.5f, 100, false), "1234.5" + std::string(99, '0'));  // through boost::format
    EXPECT_EQ(tt::FNb(0, nan, 2, false), "000nan");
    EXPECT_EQ(tt::FNb(1234.5f), "1234.500000");
    EXPECT_EQ(tt::FNb(1234.5), "1234.500000");
    EXPECT_EQ(tt::FNb(10, 1234567, false), "0001234567");
    EXPECT_EQ(tt::FNb(1234567), "1234567");
}

// FNb(int, float, int, bool) writes most texts without boost::format. This holds the direct route to the
// text that boost::format gives for the same directive, built the way the directive is defined.
std::string fnbThroughBoostFormat(int extraWidth, float value, int decimals, bool plus) {
    const int effective = std::max(decimals, tt::getDecimalPos(value, 2 * decimals));
    const std::string directive =
        (boost::format(plus ? "%%+#0%i.%if" : "%%#0%i.%if") % (extraWidth + effective + 2) % effective).str();
    return (boost::format(directive) % value).str();
}

TEST(FNbFloat, AgreesWithBoostFormat) {
    std::mt19937_64 rng(7);
    long long mismatches = 0;
    for (int n = 0; n < 300000; ++n) {
        float value = 0.0f;
        switch (n % 4) {
            case 0: {  // any finite bit pattern
                std::uint32_t bits = static_cast<std::uint32_t>(rng());
                std::memcpy(&value, &bits, sizeof(value));
                if (!std::isfinite(value))
                    value = 1.0f;
                break;
            }
            case 1:  // ordinary magnitudes
                value = static_cast<float>(
                    static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) /
                    std::pow(10.0, static_cast<double>(rng() % 9)));
                break;
            case 2:  // exact binary ties, where rounding rules show
                value =
                    static_cast<float>(static_cast<double>(static_cast<std::int64_t>(rng() % 20001) - 10000) /
                                       static_cast<double>(1 << (rng() % 12)));
                break;
            default:  // near powers of ten
                value =
                    std::nextafter(static_cast<float>(std::pow(10.0, static_cast<double>(rng() % 20) - 10.0)),
                                   (rng() & 1) ? inf : 0.0f);
                break;
        }
        const int extraWidth = static_cast<int>(rng() % 45);
        const int decimals = static_cast<int>(rng() % 36);
        const bool plus = (rng() & 1) != 0;
        const std::string ours = tt::FNb(extraWidth, value, decimals, plus);
        const std::string reference = fnbThroughBoostFormat(extraWidth, value, decimals, plus);
        if (ours != reference && ++mismatches <= 10) {
            ADD_FAILURE() << "extraWidth=" << extraWidth << " value=" << value << " decimals=" << decimals
                          << " plus=" << plus << " ours=" << ours << " boost::format=" << reference;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Beyond the stack buffer's limits, and for NaN and infinities at every width, the text is built without
// boost::format; it must stay the text boost::format gives wherever boost::format itself copes.
TEST(FNbFloat, AgreesWithBoostFormatOnWideFieldsAndNonFiniteValues) {
    std::mt19937_64 rng(11);
    const float nonFinite[] = {nan, -nan, inf, -inf};
    long long mismatches = 0;
    const auto check = [&](int extraWidth, float value, int decimals, bool plus) {
        const std::string ours = tt::FNb(extraWidth, value, decimals, plus);
        const std::string reference = fnbThroughBoostFormat(extraWidth, value, decimals, plus);
        if (ours != reference && ++mismatches <= 10) {
            ADD_FAILURE() << "extraWidth=" << extraWidth << " value=" << value << " decimals=" << decimals
                          << " plus=" << plus << " ours=" << ours.substr(0, 80) << "... (" << ours.size()
                          << " bytes) boost::format=" << reference.substr(0, 80) << "... ("
                          << reference.size() << " bytes)";
        }
    };
    // the boundary region: widths and decimal counts from 100 to 5000, on either side of the stack limits
    for (int n = 0; n < 3000; ++n) {
        float value = 0.0f;
        if (n % 8 == 0) {
            value = nonFinite[rng() % 4];
        } else {
            std::uint32_t bits = static_cast<std::uint32_t>(rng());
            std::memcpy(&value, &bits, sizeof(value));
            if (!std::isfinite(value))
                value = -2.5f;
        }
        const bool wide = (rng() & 1) != 0;
        const int extraWidth = wide ? 100 + static_cast<int>(rng() % 4901) : static_cast<int>(rng() % 45);
        const int decimals =
            (!wide || (rng() & 1)) ? 100 + static_cast<int>(rng() % 4901) : static_cast<int>(rng() % 36);
        check(extraWidth, value, decimals, (rng() & 1) != 0);
    }
    // NaN and infinities at every small width, and just around the stack limits
    for (const float value : nonFinite) {
        for (int extraWidth = -3; extraWidth < 140; ++extraWidth) {
            for (const int decimals : {0, 1, 2, 63, 64, 65}) {
                check(extraWidth, value, decimals, false);
                check(extraWidth, value, decimals, true);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FNbInt, AgreesWithBoostFormatAtEveryWidth) {
    const int values[] = {0, 7, -7, 42, 123456, -123456, INT_MAX, INT_MIN, INT_MIN + 1};
    long long mismatches = 0;
    for (int width = 0; width <= 5000; width += (width < 300 ? 1 : 37)) {
        for (const int value : values) {
            for (const bool plus : {false, true}) {
                const std::string directive =
                    std::string(plus ? "%+#0" : "%#0") + std::to_string(width) + "i";
                const std::string reference = (boost::format(directive) % value).str();
                const std::string ours = tt::FNb(width, value, plus);
                if (ours != reference && ++mismatches <= 10) {
                    ADD_FAILURE() << "width=" << width << " value=" << value << " plus=" << plus
                                  << " ours=" << ours << " boost::format=" << reference;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Fields of millions of characters on a thread with the 512 KiB stack of a secondary thread on macOS: the
// text is as long as the field, and building it takes no stack memory of that size.
TEST(FNbExtremeFields, SafeOnASmallStack) {
    struct Case {
        const char* what;
        std::function<std::string()> format;
        std::string expected;
    };
    const Case cases[] = {
        {"FNb(9000000, 7, true)", [] { return tt::FNb(9000000, 7, true); },
         "+" + std::string(8999998, '0') + "7"},
        {"FNb(10000000, -7, false)", [] { return tt::FNb(10000000, -7, false); },
         "-" + std::string(9999998, '0') + "7"},
        {"FNb(10000000, INT_MIN, true)", [] { return tt::FNb(10000000, INT_MIN, true); },
         "-" + std::string(9999989, '0') + "2147483648"},
        {"FNb(9000000, 1.5f, 2, false)", [] { return tt::FNb(9000000, 1.5f, 2, false); },
         std::string(9000000, '0') + "1.50"},
        {"FNb(0, 1.5f, 9000000, false)", [] { return tt::FNb(0, 1.5f, 9000000, false); },
         "1.5" + std::string(8999999, '0')},
        // width and decimals of 10^7: W = 10^7 + 10^7 + 2
        {"FNb(10000000, 1.5f, 10000000, true)", [] { return tt::FNb(10000000, 1.5f, 10000000, true); },
         "+" + std::string(9999999, '0') + "1.5" + std::string(9999999, '0')},
        {"FNb(10000000, -0.25f, 10000000, false)", [] { return tt::FNb(10000000, -0.25f, 10000000, false); },
         "-" + std::string(9999999, '0') + "0.25" + std::string(9999998, '0')},
        {"FNb(10000000, NaN, 10000000, false)", [] { return tt::FNb(10000000, nan, 10000000, false); },
         std::string(29999999, '0') + "nan"},  // NaN takes twice the decimals
        {"FNb(10000000, -inf, 10000000, true)", [] { return tt::FNb(10000000, -inf, 10000000, true); },
         "-" + std::string(19999998, '0') + "inf"},
    };
    for (const Case& c : cases) {
        std::string got;
        QThread* thread = QThread::create([&] { got = c.format(); });
        thread->setStackSize(512 * 1024);
        thread->start();
        ASSERT_TRUE(thread->wait(60000)) << c.what;
        delete thread;
        // the texts are tens of megabytes: report only their sizes and where they differ
        const auto diff = std::mismatch(got.begin(), got.end(), c.expected.begin(), c.expected.end());
        EXPECT_TRUE(got == c.expected)
            << c.what << ": " << got.size() << " bytes, expected " << c.expected.size()
            << ", first difference at " << (diff.first - got.begin());
    }
}

}  // namespace
