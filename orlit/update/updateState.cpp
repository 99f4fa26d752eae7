#include "orlit/update/updateState.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "orlit/platform/vFile.h"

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
    return VFile::readSmallFile(path, kUpdateStateBytes, bytes, true) &&
           decodeUpdateState(bytes, lastCheck, lastDisplay);
}

bool writeUpdateStateFile(const std::string& path, float lastCheck, float lastDisplay) {
    int unused = 0;
    return writeUpdateStateFile(path, lastCheck, lastDisplay, unused);
}

bool writeUpdateStateFile(const std::string& path, float lastCheck, float lastDisplay, int& error) {
    return VFile::saveWholeFile(path, encodeUpdateState(lastCheck, lastDisplay),
                                VFile::SaveTarget::sameSizeFile, false, error);
}

std::string getUpdateStateNotSavedText(const std::string& path, int error) {
    return "The update check could not record its time in " + path + " (" +
           VFile::errorText(error != 0 ? error : EIO) + "): the next start checks again.";
}
