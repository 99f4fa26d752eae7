#include "orlit/util/base64.h"

#include <QtEndian>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

const char base64_chars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "0123456789+/";

// Encoding looks up twelve bits at a time: two output characters per lookup.
struct PairTable {
    std::array<char, 2 * 4096> chars;
    PairTable() {
        for (int i = 0; i < 4096; ++i) {
            chars[2 * i] = base64_chars[i >> 6];
            chars[2 * i + 1] = base64_chars[i & 63];
        }
    }
};

// Decoding looks up each character already shifted to its place in the 24 bits of its group; a character
// outside the alphabet has the bit `invalid` set in every table, so one test covers a group of four.
constexpr std::uint32_t invalid = 0x80000000u;

struct DecodeTables {
    std::array<std::uint32_t, 256> shifted[4];
    DecodeTables() {
        for (auto& t : shifted)
            t.fill(invalid);
        for (std::uint32_t v = 0; v < 64; ++v) {
            const unsigned char c = static_cast<unsigned char>(base64_chars[v]);
            shifted[0][c] = v << 18;
            shifted[1][c] = v << 12;
            shifted[2][c] = v << 6;
            shifted[3][c] = v;
        }
    }
};

const PairTable& pairTable() {
    static const PairTable table;
    return table;
}

const DecodeTables& decodeTables() {
    static const DecodeTables tables;
    return tables;
}

}  // namespace

namespace orlit {

std::string base64_encode(const unsigned char* bytes, unsigned int length) {
    if (length == 0 || bytes == nullptr)
        return std::string();
    const std::size_t groups = length / 3;
    const std::size_t rest = length % 3;
    std::string out((groups + (rest != 0 ? 1 : 0)) * 4, '\0');
    char* o = &out[0];
    const char* const pairs = pairTable().chars.data();
    const unsigned char* p = bytes;
    for (std::size_t g = 0; g < groups; ++g, p += 3, o += 4) {
        const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        std::memcpy(o, pairs + 2 * (v >> 12), 2);
        std::memcpy(o + 2, pairs + 2 * (v & 0xFFF), 2);
    }
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t(p[0]) << 16;
        o[0] = base64_chars[v >> 18];
        o[1] = base64_chars[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8);
        o[0] = base64_chars[v >> 18];
        o[1] = base64_chars[(v >> 12) & 63];
        o[2] = base64_chars[(v >> 6) & 63];
        o[3] = '=';
    }
    return out;
}

std::string base64_decode(const std::string& text) {
    const DecodeTables& t = decodeTables();
    const unsigned char* const in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out(n / 4 * 3 + 2, '\0');  // two bytes to spare for the wide stores
    char* o = &out[0];
    std::size_t i = 0;
    // Two groups at a time: their six bytes go out in one eight-byte store (the last two bytes are
    // overwritten later, or lie in the two bytes to spare). A group with a character outside the alphabet
    // is left to the loop below.
    for (; i + 8 <= n; i += 8, o += 6) {
        const std::uint32_t v1 =
            t.shifted[0][in[i]] | t.shifted[1][in[i + 1]] | t.shifted[2][in[i + 2]] | t.shifted[3][in[i + 3]];
        const std::uint32_t v2 = t.shifted[0][in[i + 4]] | t.shifted[1][in[i + 5]] | t.shifted[2][in[i + 6]] |
                                 t.shifted[3][in[i + 7]];
        if ((v1 | v2) & invalid)
            break;
        qToBigEndian((quint64(v1) << 40) | (quint64(v2) << 16), o);
    }
    // Each group's three bytes are written as four, high byte first; the fourth is overwritten by the next
    // group, and the output has two bytes to spare for the last one.
    for (; i + 4 <= n; i += 4, o += 3) {
        const std::uint32_t v =
            t.shifted[0][in[i]] | t.shifted[1][in[i + 1]] | t.shifted[2][in[i + 2]] | t.shifted[3][in[i + 3]];
        if (v & invalid)
            break;
        const unsigned char four[4] = {static_cast<unsigned char>(v >> 16),
                                       static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v), 0};
        std::memcpy(o, four, 4);
    }
    // The last, incomplete or invalid group: its valid characters up to the first invalid one.
    std::uint32_t v = 0;
    std::size_t valid = 0;
    for (; valid < 4 && i + valid < n; ++valid) {
        const std::uint32_t d = t.shifted[valid][in[i + valid]];
        if (d & invalid)
            break;
        v |= d;
    }
    if (valid >= 2)
        *o++ = static_cast<char>(v >> 16);
    if (valid >= 3)
        *o++ = static_cast<char>(v >> 8);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

}  // namespace orlit
