#include "orlit/util/numberParse.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

// The strict parsers are hand-written: they accept exactly what boost::lexical_cast<int> and
// boost::lexical_cast<float> accept in the classic locale and give the same values, but they never depend
// on the C++ global locale (lexical_cast reads grouped digits and decimal commas when a process sets one)
// and they run several times faster. tests/util/numberParse_test.cpp holds the differential test against
// lexical_cast that keeps both in step. The lenient stringToFloat reads its numbers with the same decimal
// reader, so that its answer does not follow the Qt in use; a differential test against QString::toFloat
// keeps it in step with what every Qt agrees on.

namespace tt {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII comparison without regard to case of [p, p + n) with a lower-case word.
bool equalsIgnoringCase(const char* p, const char* lowerWord, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

// "nan", "nan(...)", "inf" and "infinity" in any case, with an optional sign, as the stream syntax of
// lexical_cast reads them.
bool parseInfOrNan(const char* begin, const char* end, float& value) {
    const bool negative = (*begin == '-');
    if (negative || *begin == '+')
        ++begin;
    const std::ptrdiff_t size = end - begin;
    if (size < 3)
        return false;
    if (equalsIgnoringCase(begin, "nan", 3)) {
        if (size != 3 && (size < 5 || begin[3] != '(' || end[-1] != ')'))
            return false;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        value = negative ? -nan : nan;
        return true;
    }
    if ((size == 3 && equalsIgnoringCase(begin, "inf", 3)) ||
        (size == 8 && equalsIgnoringCase(begin, "infinity", 8))) {
        const float inf = std::numeric_limits<float>::infinity();
        value = negative ? -inf : inf;
        return true;
    }
    return false;
}

// For a syntactically valid decimal number that does not fit a float: true when its magnitude is at least
// 1 (so it overflowed), false when it is below 1 (so it underflowed to zero). [mantissa, end) holds digits
// with at most one '.', then perhaps an exponent ('e' or 'E', an optional sign, digits).
bool magnitudeAtLeastOne(const char* mantissa, const char* end) {
    // Decimal position of the first non-zero digit: 0 for the units digit, -1 for tenths, ...
    long long integerDigits = 0;  // from the first non-zero one on
    long long zerosAfterPoint = 0;
    bool afterPoint = false;
    bool seenNonZero = false;
    const char* p = mantissa;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!afterPoint) {
            if (integerDigits > 0 || *p != '0')
                ++integerDigits;
        } else if (integerDigits == 0 && !seenNonZero) {
            if (*p == '0')
                ++zerosAfterPoint;
            else
                seenNonZero = true;
        }
    }
    const long long position = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
    // The exponent saturates: beyond 10^12 the answer no longer changes for any text that fits in memory.
    long long exponentValue = 0;
    if (p != end) {
        bool negativeExponent = false;
        ++p;
        if (*p == '+' || *p == '-')
            negativeExponent = (*p++ == '-');
        for (; p != end; ++p)
            if (exponentValue < 1000000000000LL)
                exponentValue = exponentValue * 10 + (*p - '0');
        if (negativeExponent)
            exponentValue = -exponentValue;
    }
    return position + exponentValue >= 0;
}

// What a decimal text is once rounded to the nearest float.
enum class Decimal {
    number,      // a float, subnormals and zero included
    notANumber,  // not one decimal number filling the text
    overflow,    // rounds to infinity: the value is an infinity of the text's sign
    underflow,   // not zero, yet rounds to zero: the value is a zero of the text's sign
};

// Reads [begin, end) as one decimal number: an optional sign, digits with at most one '.' (at least one
// digit), an optional exponent ('e' or 'E', an optional sign, digits), and nothing else. The value is the
// text rounded to the nearest float (ties to even): a text that rounds to FLT_MAX is FLT_MAX, one that
// rounds beyond it overflows. Writes `value` unless the text is no number.
Decimal readDecimal(const char* begin, const char* end, float& value) {
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    // from_chars reads a sign and the words for infinity and NaN of its own: here the number must begin
    // with a digit or the point.
    if (p == end || !(isDigit(*p) || *p == '.'))
        return Decimal::notANumber;
    float parsed = 0.0f;
    const std::from_chars_result r = std::from_chars(p, end, parsed, std::chars_format::general);
    // A number followed by anything else is no number. Once the whole text is read, from_chars answers
    // success or out of range only.
    if (r.ptr != end)
        return Decimal::notANumber;
    Decimal kind = Decimal::number;
    if (r.ec == std::errc::result_out_of_range) {
        const bool overflow = magnitudeAtLeastOne(p, end);
        kind = overflow ? Decimal::overflow : Decimal::underflow;
        parsed = overflow ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    value = negative ? -parsed : parsed;
    return kind;
}

// The conversion of a user's number: white space around it is dropped (what QString::trimmed drops), then
// "inf", "+inf", "-inf" and "nan" in any case are infinities and NaN, and anything else must be one decimal
// number (readDecimal). A number beyond the float range is refused and stores an infinity of its sign; one
// that rounds to zero without being zero is refused and stores 0; any other refusal stores 0. The rules
// are the library's own, so that every Qt gives the same answer (Qt 6.8 changed the range check of its
// QString::toFloat).
bool convertUsersNumber(const QString& whole, float& value) {
    value = 0.0f;
    const QString trimmed = whole.trimmed();
    for (const QChar c : trimmed)
        if (c.unicode() >= 0x80)
            return false;
    const QByteArray bytes = trimmed.toLatin1();
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    const bool sign = size > 0 && (*begin == '-' || *begin == '+');
    if (size == 3u + (sign ? 1u : 0u) && equalsIgnoringCase(begin + (sign ? 1 : 0), "inf", 3)) {
        value =
            *begin == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return true;
    }
    if (size == 3 && equalsIgnoringCase(begin, "nan", 3)) {
        value = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    float parsed = 0.0f;
    switch (readDecimal(begin, end, parsed)) {
        case Decimal::number:
            value = parsed;
            return true;
        case Decimal::overflow:
            value = parsed;
            return false;
        case Decimal::underflow:
        case Decimal::notANumber:
            return false;
    }
    return false;
}

// The clamping rule of every limit function: the upper bound first, then the lower one, so that a lower
// bound above the upper bound wins. Ordered comparisons: a NaN value stays NaN and a NaN bound does nothing.
template <typename T>
T limited(T lower, T upper, T value) {
    if (value > upper)
        value = upper;
    if (lower > value)
        value = lower;
    return value;
}

}  // namespace

bool stringToFloat(const char* text, float& value, bool negativeValuesAllowed, bool infinityIsMinusOne) {
    const QString whole = QString::fromUtf8(text != nullptr ? text : "");
    int first = 0;
    while (first < whole.size() && whole.at(first) == QLatin1Char(' '))
        ++first;
    const bool signedWord =
        first < whole.size() && (whole.at(first) == QLatin1Char('-') || whole.at(first) == QLatin1Char('+'));
    const QString prefix = whole.mid(first, signedWord ? 4 : 3);
    const bool plusInfinity = prefix.compare(QLatin1String("inf"), Qt::CaseInsensitive) == 0 ||
                              prefix.compare(QLatin1String("+inf"), Qt::CaseInsensitive) == 0;
    const bool minusInfinity =
        !plusInfinity && prefix.compare(QLatin1String("-inf"), Qt::CaseInsensitive) == 0;

    if (negativeValuesAllowed) {
        if (plusInfinity || minusInfinity) {
            value = plusInfinity ? FLT_MAX : -FLT_MAX;
            return true;
        }
        return convertUsersNumber(whole, value);
    }
    if (plusInfinity) {
        value = infinityIsMinusOne ? -1.0f : FLT_MAX;
        return true;
    }
    if (minusInfinity) {
        value = 0.0f;
        return true;
    }
    float converted = 0.0f;
    const bool ok = convertUsersNumber(whole, converted);
    value = (ok && converted < 0.0f) ? 0.0f : converted;
    return ok;
}

bool stringToInt(const char* text, int& value) {
    bool ok = false;
    value = QString::fromUtf8(text != nullptr ? text : "").toInt(&ok, 10);
    return ok;
}

bool getValidFloat(const std::string& text, float& value) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    if (begin == end)
        return false;
    if (parseInfOrNan(begin, end, value))
        return true;
    float parsed = 0.0f;
    const Decimal kind = readDecimal(begin, end, parsed);
    // A value too small for a float reads as a zero of its sign, as lexical_cast reads it.
    if (kind != Decimal::number && kind != Decimal::underflow)
        return false;
    value = parsed;
    return true;
}

bool getValidInt(const std::string& text, int& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p == end)
        return false;
    const bool negative = (*p == '-');
    if (negative || *p == '+')
        ++p;
    if (p == end)
        return false;
    const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
    std::uint32_t magnitude = 0;
    for (; p != end; ++p) {
        const std::uint32_t digit = static_cast<unsigned char>(*p) - static_cast<std::uint32_t>('0');
        if (digit > 9 || magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

int getLimitedInt(int lower, int upper, int value) {
    return limited(lower, upper, value);
}

float getLimitedFloat(float lower, float upper, float value) {
    return limited(lower, upper, value);
}

double getLimitedDouble(double lower, double upper, double value) {
    return limited(lower, upper, value);
}

void limitValue(int lower, int upper, int& value) {
    value = limited(lower, upper, value);
}

void limitValue(int lower, int upper, int* value) {
    *value = limited(lower, upper, *value);
}

void limitValue(float lower, float upper, float& value) {
    value = limited(lower, upper, value);
}

void limitDoubleValue(double lower, double upper, double& value) {
    value = limited(lower, upper, value);
}

void limitValue(float lower, float upper, float* values) {
    limitValue(lower, upper, values[0]);
    limitValue(lower, upper, values[1]);
}

void limit3ArrayValue(float lower, float upper, float* values) {
    limitValue(lower, upper, values[0]);
    limitValue(lower, upper, values[1]);
    limitValue(lower, upper, values[2]);
}

}  // namespace tt
