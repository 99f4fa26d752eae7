/*
 * Turns a byte limit, a text received from outside and a check's end into console words, through
 * three independent functions that keep no state.
 */
#include "orlit/update/updateLimits.h"

#include "orlit/update/updateCheckEnd.h"
#include "orlit/util/asciiText.h"

namespace updateLimits {

std::string getByteCountText(std::int64_t bytes) {
    constexpr std::int64_t kKiB = 1024;
    // Zero divides evenly too, so the sign test sends it on to "0 bytes"; MiB goes first because
    // 2097152 would otherwise read "2048 KiB".
    if (bytes > 0 && bytes % (kKiB * kKiB) == 0)
        return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes > 0 && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    // No rounding: 1536 stays "1536 bytes".
    return std::to_string(bytes) + " bytes";
}

}  // namespace updateLimits

std::string getConsoleSafeText(const std::string& text) {
    return ascii::toPrintable(text, updateLimits::kMaxShownTextBytes);
}

// Returns string literals, which the caller must not free.
const char* getUpdateCheckEndName(EUpdateCheckEnd end) {
    switch (end) {
        case EUpdateCheckEnd::NONE:
            return "NONE";
        case EUpdateCheckEnd::ANSWERED:
            return "ANSWERED";
        case EUpdateCheckEnd::FAILED:
            return "FAILED";
        case EUpdateCheckEnd::REDIRECTED:
            return "REDIRECTED";
        case EUpdateCheckEnd::TIMED_OUT:
            return "TIMED_OUT";
        case EUpdateCheckEnd::TOO_LARGE:
            return "TOO_LARGE";
        case EUpdateCheckEnd::ENCODED:
            return "ENCODED";
        case EUpdateCheckEnd::CORRUPT:
            return "CORRUPT";
        case EUpdateCheckEnd::NOT_VERSION_FILE:
            return "NOT_VERSION_FILE";
        case EUpdateCheckEnd::BAD_PROXY:
            return "BAD_PROXY";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}
