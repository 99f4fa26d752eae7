// Shared by the key-value fuzz targets: cutting one fuzz input into a path, a value and a text, and the
// length up to which the literal, recursive reference is run beside the real functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzCheck.h"

namespace kvfuzz {

// The reference copies its remainders and recurses per level: it is asked only about short texts.
constexpr std::size_t referenceLimit = 2048;

struct Input {
    std::string path, value, text;
};

// Byte 0 gives the path length (0 to 31), byte 1 the value length (0 to 15); then come the path, the value
// and the text. Inputs too short for their lengths give an empty path and value and the whole input as text.
inline Input cut(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size < 2)
        return Input{"", "", std::string(bytes, size)};
    const std::size_t p = data[0] % 32;
    const std::size_t v = data[1] % 16;
    if (size < 2 + p + v)
        return Input{"", "", std::string(bytes, size)};
    return Input{std::string(bytes + 2, p), std::string(bytes + 2 + p, v),
                 std::string(bytes + 2 + p + v, size - 2 - p - v)};
}

}  // namespace kvfuzz
