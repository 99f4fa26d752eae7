// CTTUtil::getLightDecodedString on arbitrary characters: half as many bytes as the text has characters
// (the last odd one ignored), each given by its pair alone; for texts of upper-case hexadecimal digits,
// encoding the result gives the text back.
#include "fuzzCheck.h"
#include "orlit/util/ttUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = CTTUtil::getLightDecodedString(text);
    check(decoded.size() == text.size() / 2);
    if (text.size() >= 2) {
        // a last unpaired character is ignored, and the last byte depends on its own pair and position only
        const std::size_t last = text.size() / 2 - 1;
        check(CTTUtil::getLightDecodedString(text.substr(0, 2 * last + 2)) == decoded);
        const std::string alone = CTTUtil::getLightDecodedString(text.substr(2 * last, 2));
        check(static_cast<unsigned char>(alone[0] - static_cast<char>(last & 0xFF)) ==
              static_cast<unsigned char>(decoded[last]));
    }
    const std::string even = text.substr(0, text.size() / 2 * 2);
    if (even.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        check(CTTUtil::getLightEncodedString(decoded) == even);
    return 0;
}
