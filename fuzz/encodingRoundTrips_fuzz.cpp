// Every encoding and its decoding on arbitrary bytes: the buffer scrambler, the byte scrambler, the light
// text encoding and base64 each give back the input; the scrambler keeps the first and last bytes; the CRC
// equals a bit-by-bit CRC-16/XMODEM.
#include "fuzzCheck.h"
#include "orlit/util/base64.h"
#include "orlit/util/lightEncoding.h"
#include "orlit/util/ttUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::uint16_t crcBitByBit(const std::string& data) {
    std::uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int k = 0; k < 8; ++k)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int length = static_cast<int>(size);

    std::string s = input;
    tt::lightEncodeBuffer(&s[0], length);
    check(s.size() < 3 ? s == input : s.front() == input.front() && s.back() == input.back());
    tt::lightDecodeBuffer(&s[0], length);
    check(s == input);

    CTTUtil::lightBinaryEncode(&s[0], length);
    CTTUtil::lightBinaryDecode(&s[0], length);
    check(s == input);

    check(CTTUtil::getLightDecodedString(CTTUtil::getLightEncodedString(input)) == input);
    check(CTTUtil::decode64(CTTUtil::encode64(input)) == input);
    check(CTTUtil::getCRC(input) == crcBitByBit(input));
    check(CTTUtil::getCRC(input.data(), length) == crcBitByBit(input));
    return 0;
}
