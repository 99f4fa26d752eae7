#include "util/numberFormat.h"

#include <QString>
#include <boost/format.hpp>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <locale>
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

// Limits of the direct route of FNb(int, float, int, bool): a finite float has at most 39 integer digits,
// so every text within these limits fits the buffer. Beyond them (and for NaN and infinities, which
// boost::format pads in its own way) the text comes from boost::format itself.
constexpr int fastLargestDecimals = 64;
constexpr long long fastLargestWidth = 128;

// "%#0W.Df" / "%+#0W.Df" of a finite float, written without boost::format. The digits come from
// std::to_chars with the float widened to double, exactly as the stream inside boost::format receives it;
// to_chars and the stream's printf both round the exact binary value correctly, so the texts are the same
// (the differential test in tests/util/numberFormat_test.cpp holds the two together).
bool fixedZeroFilled(float value, int decimals, long long width, bool showPlus, std::string& text) {
    char buffer[192];
    char* out = buffer;
    if (showPlus && !std::signbit(value))
        *out++ = '+';
    const std::to_chars_result r = std::to_chars(out, buffer + sizeof(buffer) - 1, static_cast<double>(value),
                                                 std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return false;
    out = r.ptr;
    if (decimals == 0)
        *out++ = '.';
    text.assign(buffer, out);
    padWithZeros(text, width);
    return true;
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
    std::string text;
    if (std::isfinite(value) && effective <= fastLargestDecimals && width <= fastLargestWidth &&
        fixedZeroFilled(value, effective, width, showPlus, text))
        return text;
    const std::string directive = std::string(showPlus ? "%+#0" : "%#0") + std::to_string(width) + "." +
                                  std::to_string(effective) + "f";
    return (classicFormat(directive) % value).str();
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
