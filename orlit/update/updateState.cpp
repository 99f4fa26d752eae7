/*
 * Turns the two times into eight bytes and back, and moves those bytes through the VPlatform file
 * calls. Both file functions refuse an unusable path first, and the decoder checks the length
 * before it assigns, so a failed read leaves the caller's floats untouched. The times themselves
 * are not judged: a NaN or a time in the future passes through as it is.
 */
#include "orlit/update/updateState.h"

#include <cstdint>
#include <cstring>

#include "orlit/platform/vPlatform.h"

namespace {

// Shifting the bits, instead of copying the float's memory, fixes the byte order: 1.0f is
// 0x3F800000 and goes out as 00 00 80 3F on every machine.
void putFloat(float value, char* bytes) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bits >> (8 * i)));
}

float getFloat(const char* bytes) {
    uint32_t bits = 0;
    // The cast to unsigned char must come first: where char is signed, the byte 0x80 would widen
    // to 0xFFFFFF80 and set the higher bits too.
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A path with a zero byte would name another file once handed to the system.
bool isUsablePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

}  // namespace

std::string encodeUpdateState(float lastCheck, float lastDisplay) {
    std::string bytes(kUpdateStateBytes, '\0');
    putFloat(lastCheck, &bytes[0]);
    putFloat(lastDisplay, &bytes[4]);
    return bytes;
}

bool decodeUpdateState(const std::string& bytes, float& lastCheck, float& lastDisplay) {
    if (bytes.size() != kUpdateStateBytes)
        return false;
    lastCheck = getFloat(bytes.data());
    lastDisplay = getFloat(bytes.data() + 4);
    return true;
}

bool readUpdateStateFile(const std::string& path, float& lastCheck, float& lastDisplay) {
    std::string bytes;
    return isUsablePath(path) && VPlatform::readSmallRegularFile(path.c_str(), kUpdateStateBytes, bytes) &&
           decodeUpdateState(bytes, lastCheck, lastDisplay);
}

bool writeUpdateStateFile(const std::string& path, float lastCheck, float lastDisplay) {
    const std::string bytes = encodeUpdateState(lastCheck, lastDisplay);
    // The name itself is replaced: a link planted there is never followed.
    return isUsablePath(path) && VPlatform::saveFile(path.c_str(), bytes.data(), bytes.size(),
                                                     VPlatform::SymlinkPolicy::replaceLink);
}
