// Fuzzes the strict and lenient number parsers. The first byte picks the flags of the lenient float parser;
// the rest is the text. The strict parsers are checked against boost::lexical_cast (this program runs in the
// classic locale), the lenient ones against the promises of their contracts.
#include "fuzzCheck.h"
#include "orlit/util/numberParse.h"

#include <boost/lexical_cast.hpp>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Strict parsers: the same answers and refusals as lexical_cast, and nothing written on a refusal.
    int ours = 12345;
    int theirs = 12345;
    const bool intOk = tt::getValidInt(text, ours);
    check(intOk == boost::conversion::try_lexical_convert(text, theirs));
    check(intOk ? ours == theirs : ours == 12345);

    float ourFloat = 12345.0f;
    float theirFloat = 12345.0f;
    const bool floatOk = tt::getValidFloat(text, ourFloat);
    check(floatOk == boost::conversion::try_lexical_convert(text, theirFloat));
    check(floatOk ? sameFloat(ourFloat, theirFloat) : ourFloat == 12345.0f);

    // Lenient parsers read up to the first zero byte.
    const bool negativesAllowed = (flags & 1) != 0;
    const bool infinityIsMinusOne = (flags & 2) != 0;
    float lenient = 12345.0f;
    const bool lenientOk = tt::stringToFloat(text.c_str(), lenient, negativesAllowed, infinityIsMinusOne);
    if (!negativesAllowed && lenientOk)
        check(!(lenient < 0.0f) || (infinityIsMinusOne && lenient == -1.0f));
    // A refusal still stores what Qt yields: 0, or an infinity for a number beyond the float range.
    if (!lenientOk)
        check(lenient == 0.0f || std::isinf(lenient));
    int lenientInt = 12345;
    if (!tt::stringToInt(text.c_str(), lenientInt))
        check(lenientInt == 0);

    // Clamping with bounds and value taken from the parsed numbers.
    if (intOk) {
        const int limited = tt::getLimitedInt(-1000, 1000, ours);
        check(limited >= -1000 && limited <= 1000);
    }
    if (floatOk && !std::isnan(ourFloat)) {
        float pair[2] = {ourFloat, -ourFloat};
        tt::limitValue(-1.0f, 1.0f, pair);
        check(pair[0] >= -1.0f && pair[0] <= 1.0f && pair[1] >= -1.0f && pair[1] <= 1.0f);
    }
    return 0;
}
