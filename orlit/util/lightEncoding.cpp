#include "orlit/util/lightEncoding.h"

#include "orlit/platform/vDateTime.h"
#include "orlit/util/base64.h"
#include "orlit/util/ttUtil.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The buffer scrambler's two constants, shared by the encoder and the decoder. The key multiplier spreads
// the last byte z over the first and third running terms; it is odd, so every value of z gives a different
// product. The key step is how far the second running term advances per position; it is odd too, so that
// term runs through all 256 values before it repeats. Changing either makes earlier scrambled data
// unreadable.
constexpr std::uint8_t scramblerKeyMultiplier = 0x9D;
constexpr std::uint8_t scramblerKeyStep = 0x3B;

// The three running terms of the scrambler for a buffer, from its unchanged first and last bytes.
struct ScramblerKey {
    std::uint8_t first;   // applied at odd positions, falls by one per position
    std::uint8_t second;  // applied where bit 1 of the position is set, rises by the key step
    std::uint8_t third;   // subtracted where bit 2 is set, plus half the position
};

// The byte as a signed one (-128..127), whatever the signedness of char.
int signedByte(char c) {
    const int b = static_cast<unsigned char>(c);
    return b < 128 ? b : b - 256;
}

ScramblerKey scramblerKey(const char* buffer, int length) {
    const int h = signedByte(buffer[0]) / 2;  // rounds toward zero
    const int z = signedByte(buffer[length - 1]);
    const unsigned zTimesMultiplier = static_cast<unsigned>(z) * scramblerKeyMultiplier;
    return ScramblerKey{static_cast<std::uint8_t>(~static_cast<unsigned>(h) - zTimesMultiplier),
                        static_cast<std::uint8_t>(static_cast<unsigned>(h) + scramblerKeyStep),
                        static_cast<std::uint8_t>(zTimesMultiplier)};
}

// Adds (sign +1) or removes (sign -1) the scrambler's terms at every inner position.
void scramble(char* buffer, int length, int sign) {
    if (length < 3)
        return;
    const ScramblerKey key = scramblerKey(buffer, length);
    std::uint8_t first = key.first;
    std::uint8_t second = key.second;
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(buffer);
    for (int i = 1; i <= length - 2; ++i) {
        const unsigned u = static_cast<unsigned>(i);
        const std::uint8_t third = static_cast<std::uint8_t>((u >> 1) + key.third);
        const std::uint8_t delta =
            static_cast<std::uint8_t>((u & 1 ? first : 0u) + (u & 2 ? second : 0u) - (u & 4 ? third : 0u));
        bytes[i] = static_cast<unsigned char>(bytes[i] + static_cast<unsigned>(sign) * delta);
        first = static_cast<std::uint8_t>(first - 1);
        second = static_cast<std::uint8_t>(second + scramblerKeyStep);
    }
}

unsigned char swapHalves(unsigned char b) {
    return static_cast<unsigned char>((b << 4) | (b >> 4));
}

// CRC-16/XMODEM, eight bytes per step ("slicing by 8"): table k gives the register change caused by one byte
// followed by k zero bytes, so eight lookups replace eight dependent byte steps.
struct CrcTables {
    std::uint16_t t[8][256];
    constexpr CrcTables() : t{} {
        for (int b = 0; b < 256; ++b) {
            std::uint16_t crc = static_cast<std::uint16_t>(b << 8);
            for (int k = 0; k < 8; ++k)
                crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
            t[0][b] = crc;
        }
        for (int k = 1; k < 8; ++k)
            for (int b = 0; b < 256; ++b)
                t[k][b] = static_cast<std::uint16_t>((t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 8]);
    }
};

constexpr CrcTables crcTables;

std::uint16_t crc16Xmodem(const unsigned char* p, std::size_t n) {
    const auto& t = crcTables.t;
    unsigned crc = 0;
    while (n >= 8) {
        crc = t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        crc = ((crc << 8) ^ t[0][((crc >> 8) ^ *p++) & 0xFF]) & 0xFFFF;
    return static_cast<std::uint16_t>(crc);
}

// A random byte as the unique strings draw it: rand() * 2^-31 * 255.1 in single precision, truncated.
int randomByte() {
    const float scaled = static_cast<float>(std::rand()) * 4.656612873e-10f * 255.1f;
    const int byte = static_cast<int>(scaled);
    return byte > 255 ? 255 : byte;
}

}  // namespace

namespace tt {

void lightEncodeBuffer(char* buffer, int length) {
    scramble(buffer, length, 1);
}

void lightDecodeBuffer(char* buffer, int length) {
    scramble(buffer, length, -1);
}

}  // namespace tt

void CTTUtil::lightBinaryEncode(char* data, int length) {
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(data);
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(swapHalves(bytes[i]) ^ (i & 0xFF));
}

void CTTUtil::lightBinaryDecode(char* data, int length) {
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(data);
    for (int i = 0; i < length; ++i)
        bytes[i] = swapHalves(static_cast<unsigned char>(bytes[i] ^ (i & 0xFF)));
}

std::string CTTUtil::getLightEncodedString(const std::string& text) {
    // The two digits of every byte value, looked up together.
    static const struct HexPairs {
        char digits[512];
        HexPairs() {
            static const char hex[] = "0123456789ABCDEF";
            for (int v = 0; v < 256; ++v) {
                digits[2 * v] = hex[v >> 4];
                digits[2 * v + 1] = hex[v & 15];
            }
        }
    } pairs;
    std::string out(text.size() * 2, '\0');
    const unsigned char* const in = reinterpret_cast<const unsigned char*>(text.data());
    char* const o = &out[0];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned v = (in[i] + i) & 0xFF;
        std::memcpy(o + 2 * i, pairs.digits + 2 * v, 2);
    }
    return out;
}

std::string CTTUtil::getLightDecodedString(const std::string& text) {
    // What each character contributes, modulo 256, as the first or the second of a pair. Codes compare as
    // signed bytes, so bytes above 127 take the digit branch.
    static const struct Contributions {
        unsigned char high[256];
        unsigned char low[256];
        Contributions() {
            for (int b = 0; b < 256; ++b) {
                const int c = b < 128 ? b : b - 256;  // the byte as a signed one
                high[b] = static_cast<unsigned char>(16 * (c > 64 ? c + 9 : c));
                low[b] = static_cast<unsigned char>(c > 64 ? c - 55 : c - 48);
            }
        }
    } table;
    const std::size_t pairs = text.size() / 2;
    std::string out(pairs, '\0');
    const unsigned char* const in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < pairs; ++i) {
        const unsigned v = table.high[in[2 * i]] + table.low[in[2 * i + 1]] - static_cast<unsigned>(i);
        out[i] = static_cast<char>(v & 0xFF);
    }
    return out;
}

std::uint16_t CTTUtil::getCRC(const char* data, int length) {
    if (length < 1 || data == nullptr)
        return 0;
    return crc16Xmodem(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(length));
}

std::uint16_t CTTUtil::getCRC(const std::string& text) {
    return crc16Xmodem(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string CTTUtil::dataToString(const char* data, int start, int length) {
    if (length < 1)
        return std::string();
    return std::string(data + start, static_cast<std::size_t>(length));
}

void CTTUtil::stringToData(const std::string& text, char* data, int start) {
    // The bytes alone, without a terminating zero: the caller's buffer holds raw data.
    if (!text.empty())
        std::memcpy(data + start, text.data(), text.size());  // NOLINT(bugprone-not-null-terminated-result)
}

std::string CTTUtil::encode64(const std::string& data) {
    // A string beyond 4 GiB would not fit the length of base64_encode; such texts are encoded in pieces of a
    // multiple of three bytes.
    constexpr std::size_t piece = 3u << 30;
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t left = data.size();
    while (left > piece) {
        out += base64_encode(p, static_cast<unsigned int>(piece));
        p += piece;
        left -= piece;
    }
    if (out.empty())
        return base64_encode(p, static_cast<unsigned int>(left));
    out += base64_encode(p, static_cast<unsigned int>(left));
    return out;
}

std::string CTTUtil::decode64(const std::string& text) {
    return base64_decode(text);
}

std::string CTTUtil::generateUniqueString() {
    std::string result = "1234567890123456";
    int r[16];
    for (int& byte : r)
        byte = randomByte();
    // The seconds are written in full; they stay below 2^31, where "%i" of an int would give the same digits,
    // until 2038.
    char timeText[16];
    char secondsText[24];
    const int ms = VDateTime::getTimeInMs();
    std::snprintf(timeText, sizeof(timeText), "%i", ms);
    const unsigned long long seconds = VDateTime::getSecondsSince1970();
    std::snprintf(secondsText, sizeof(secondsText), "%llu", seconds);
    const std::size_t timeLength = std::strlen(timeText);
    const std::size_t secondsLength = std::strlen(secondsText);
    for (std::size_t i = 0; i < 16; ++i) {
        // Positions at and past a text's end contribute 0.
        const unsigned a = i < timeLength ? static_cast<unsigned char>(timeText[i]) : 0u;
        const unsigned b = i < secondsLength ? static_cast<unsigned char>(secondsText[i]) : 0u;
        const unsigned sum = static_cast<unsigned char>(result[i]) + static_cast<unsigned>(r[i]) + a + b;
        result[i] = static_cast<char>(sum & 0xFF);
    }
    return result;
}

std::string CTTUtil::generateUniqueReadableString() {
    // One seeding per process, also when several threads make the first call together.
    static std::atomic<bool> seeded(false);
    if (!seeded.exchange(true)) {
        const int ms = VDateTime::getTimeInMs();
        const unsigned long long seconds = VDateTime::getSecondsSince1970();
        std::srand(
            static_cast<unsigned>(static_cast<unsigned long long>(static_cast<unsigned>(ms)) + seconds));
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string result(16, '0');
    for (int i = 0; i < 8; ++i) {
        const int byte = randomByte();
        result[2 * i] = digits[byte >> 4];
        result[2 * i + 1] = digits[byte & 15];
    }
    return result;
}
