#include "orlit/util/numberFormat.h"

#include <QString>
#include <boost/format.hpp>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <locale>
#include <memory>
#include <system_error>

namespace tt {

namespace {

// The single-precision value nearest to 180/pi (bit pattern 0x42652EE1).
constexpr float degreesPerRadian = 57.29578f;

// Qt's number conversion of "%1" without the 'L' marker always uses the C locale.
std::string qtDoubleText(double value, char format, int decimals) {
    return QString(QStringLiteral("%1")).arg(value, 0, format, decimals, QLatin1Char(' ')).toStdString();
}

std::string withPlus(bool showPlus, bool nonNegative, std::string text) {
    if (showPlus && nonNegative)
        text.insert(text.begin(), '+');
    return text;
}

// boost::format reads the C++ global locale unless it is given one: the classic locale keeps '.' and no
// grouping whatever a process has set.
boost::format classicFormat(const std::string& directive) {
    return boost::format(directive, std::locale::classic());
}

// Zero padding after the sign, as the '0' flag of a printf directive applies it.
void padWithZeros(std::string& text, long long width) {
    if (width <= static_cast<long long>(text.size()))
        return;
    const std::size_t signLength = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    text.insert(signLength, static_cast<std::size_t>(width) - text.size(), '0');
}

// boost::format is never handed a field wider than this: the stream beneath it pads in stack memory as large
// as the field, and a width of some millions overflows a thread's stack. Float texts are built without it,
// in a stack buffer when they fit 192 bytes (a finite float has at most 39 integer digits) and on the heap
// otherwise, and padded afterwards.
constexpr long long stackLargestWidth = 128;

// "%#.Df" / "%+#.Df" of a finite float, without padding. The digits come from std::to_chars with the float
// widened to double, exactly as the stream inside boost::format receives it; to_chars and the stream's
// printf both round the exact binary value correctly, so the texts are the same (the differential tests in
// tests/util/numberFormat_test.cpp hold the two together). `buffer` holds at least `capacity` bytes, enough
// for a sign, 39 integer digits, the point and `decimals` decimals.
char* writeFixed(float value, int decimals, bool showPlus, char* buffer, std::size_t capacity) {
    char* out = buffer;
    if (showPlus && !std::signbit(value))
        *out++ = '+';
    const std::to_chars_result r = std::to_chars(out, buffer + capacity - 1, static_cast<double>(value),
                                                 std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return nullptr;
    out = r.ptr;
    if (decimals == 0)
        *out++ = '.';
    return out;
}

// The same text through the C library's printf, for the case that writeFixed fails (it has room for every
// finite float, so this is a safeguard that keeps a failure from passing for a number).
std::string fixedByPrintf(float value, int decimals, bool showPlus) {
    const char* const directive = showPlus ? "%+#.*f" : "%#.*f";
    const int n = std::snprintf(nullptr, 0, directive, decimals, static_cast<double>(value));
    if (n < 0)
        return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&text[0], text.size(), directive, decimals, static_cast<double>(value));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// "%#0W.Df" / "%+#0W.Df" of a finite float. An empty text would pass for a zero once padded, so a failed
// conversion is written by printf instead.
std::string fixedZeroFilled(float value, int decimals, long long width, bool showPlus) {
    // sign, 39 integer digits, point, the decimals and the last free byte writeFixed keeps
    const std::size_t needed = static_cast<std::size_t>(decimals) + 48;
    char stackBuffer[192];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    std::size_t capacity = sizeof(stackBuffer);
    if (needed > capacity) {
        heapBuffer.reset(new char[needed]);
        buffer = heapBuffer.get();
        capacity = needed;
    }
    char* const end = writeFixed(value, decimals, showPlus, buffer, capacity);
    std::string text = end != nullptr ? std::string(buffer, end) : fixedByPrintf(value, decimals, showPlus);
    padWithZeros(text, width);
    return text;
}

// NaN and infinities as boost::format writes them with the '0' flag: the sign ('-' when the sign bit is
// set, else '+' with showPlus), "nan" or "inf", and zeros between sign and word up to the field width; the
// '#' flag and the decimal count change nothing.
//   "%#06.2f" of NaN == "000nan";  "%+#05.0f" of NaN == "+0nan";  "%#07.2f" of -inf == "-000inf"
std::string nonFiniteZeroFilled(float value, long long width, bool showPlus) {
    std::string text = std::signbit(value) ? "-" : showPlus ? "+" : "";
    text += std::isnan(value) ? "nan" : "inf";
    padWithZeros(text, width);
    return text;
}

}  // namespace

std::string getEString(bool showPlus, float value, int decimals) {
    return withPlus(showPlus, value >= 0.0f, qtDoubleText(static_cast<double>(value), 'e', decimals));
}

std::string getFString(bool showPlus, float value, int decimals) {
    return withPlus(showPlus, value >= 0.0f, qtDoubleText(static_cast<double>(value), 'f', decimals));
}

std::string getDString(bool showPlus, double value, int decimals) {
    return withPlus(showPlus, value >= 0.0, qtDoubleText(value, 'f', decimals));
}

std::string getAngleEString(bool showPlus, float angleInRadians, int decimals) {
    return getEString(showPlus, static_cast<float>(angleInRadians * degreesPerRadian), decimals);
}

std::string getAngleFString(bool showPlus, float angleInRadians, int decimals) {
    return getFString(showPlus, static_cast<float>(angleInRadians * degreesPerRadian), decimals);
}

std::string getIString(bool showPlus, int value) {
    const std::string text = QString(QStringLiteral("%1"))
                                 .arg(static_cast<qlonglong>(value), 0, 10, QLatin1Char(' '))
                                 .toStdString();
    return withPlus(showPlus, value >= 0, text);
}

std::string intToString(int value) {
    return getIString(false, value);
}

std::string floatToEInfString(float value, bool negativeValuesAreOrdinary) {
    if (value < 0.0f && !negativeValuesAreOrdinary)
        return "Infinity";
    if (value == FLT_MAX)
        return "Infinity";
    if (value == -FLT_MAX)
        return "-Infinity";
    return getEString(false, value, 4);
}

int getDecimalPos(float value, int largestCount) {
    if (value == 0.0f)
        return -1;
    if (largestCount <= 0)
        return largestCount;
    // NaN never reaches a magnitude of 1; answering at once keeps a huge largestCount from looping.
    if (std::isnan(value))
        return largestCount;
    int count = 1;
    float x = value;
    // Every other value reaches a magnitude of 1 within 46 multiplications (the smallest subnormal is
    // about 1.4e-45), so the loop is short whatever largestCount is.
    while (!(std::fabs(x) >= 1.0f)) {
        x = static_cast<float>(x * 10.0f);
        if (count >= largestCount)
            return largestCount;
        ++count;
    }
    // std::trunc instead of a cast to int: magnitudes of 2^31 and more have no fractional digits (every
    // float from 2^23 on is an integer), and they must not overflow an int on the way.
    const float fraction = static_cast<float>(static_cast<float>(x - std::trunc(x)) * 10.0f);
    return std::fabs(fraction) >= 1.0f ? count : count - 1;
}

std::string FNb(int extraWidth, float value, int decimals, bool showPlus) {
    // A negative count would make an invalid directive: it counts as 0.
    const int requested = decimals < 0 ? 0 : decimals;
    const int largest = requested > INT_MAX / 2 ? INT_MAX : 2 * requested;
    const int decimalPos = getDecimalPos(value, largest);
    const int effective = decimalPos > requested ? decimalPos : requested;
    long long width = static_cast<long long>(extraWidth) + effective + 2;
    if (width < 0)
        width = 0;  // "%#0-5.2f" would read as left adjustment; a negative width means no padding
    return std::isfinite(value) ? fixedZeroFilled(value, effective, width, showPlus)
                                : nonFiniteZeroFilled(value, width, showPlus);
}

std::string FNb(float value) {
    return (classicFormat("%f") % value).str();
}

std::string FNb(double value) {
    return (classicFormat("%f") % value).str();
}

std::string FNb(int width, int value, bool showPlus) {
    // "%#0-5i" would read as left adjustment; a negative width means no padding.
    const int w = width < 0 ? 0 : width;
    if (w > stackLargestWidth) {
        // The stream beneath boost::format would pad in stack memory as large as the field: the digits are
        // written unpadded and the zeros go after the sign, as the '0' flag puts them.
        std::string text = (showPlus && value >= 0 ? "+" : "") + std::to_string(value);
        padWithZeros(text, w);
        return text;
    }
    const std::string directive = std::string(showPlus ? "%+#0" : "%#0") + std::to_string(w) + "i";
    return (classicFormat(directive) % value).str();
}

std::string FNb(int value) {
    return (classicFormat("%i") % value).str();
}

float floatToUserFloat(float value, float factor, bool negativeValuesPassUnchanged) {
    if (value >= 0.0f || std::isnan(value)) {
        if (value == FLT_MAX)
            return value;
        return value * factor;
    }
    if (value == -FLT_MAX || negativeValuesPassUnchanged)
        return value;
    return value * factor;
}

float userFloatToFloat(float value, float factor, bool negativeValuesPassUnchanged) {
    return floatToUserFloat(value, factor, negativeValuesPassUnchanged);
}

}  // namespace tt
