// base64_decode on arbitrary bytes: the result is that of a character-by-character decoder of the valid
// prefix, and encoding the result gives back the valid prefix (up to its incomplete last group).
#include "fuzzCheck.h"
#include "orlit/util/base64.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int sextet(unsigned char c) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Stopping at 64 leaves out the literal's terminating NUL, so a zero byte gives -1 instead of
    // index 64.
    const char* const end = alphabet + 64;
    const char* const found = std::find(alphabet, end, static_cast<char>(c));
    return found == end ? -1 : static_cast<int>(found - alphabet);
}

// Stops at the first character outside the alphabet, '=' included; leftover bits that fill no byte
// are dropped.
std::string bitByBit(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int v = sextet(c);
        if (v < 0)
            break;
        // Bits already output are never cleared: they shift out at the top, and the 0xFF mask
        // hides them.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        // For "TWFu" the count runs 6, 12 (gives 'M', keeps 4), 10 ('a', keeps 2), 8 ('n', keeps
        // 0).
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string bytes = base64_decode(text);
    check(bytes == bitByBit(text));
    std::size_t valid = 0;
    while (valid < text.size() && sextet(static_cast<unsigned char>(text[valid])) >= 0)
        ++valid;
    const std::string encoded = base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<unsigned>(bytes.size()));
    // With 6 valid characters only 4 are compared: the last two yield one byte, and their spare
    // low bits are lost.
    const std::size_t whole = valid / 4 * 4;
    check(encoded.compare(0, whole, text, 0, whole) == 0);
    return 0;
}
