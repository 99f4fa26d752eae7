// The update checker's state file "updtChck.dat": the last check time and the last time a message was set
// aside, as exactly 8 bytes without a header: two IEEE-754 single-precision floats, little-endian whatever
// the machine, in seconds since 1970-01-01 UTC (last check at offset 0, last display at offset 4).
//
// The file is a plain regular file and is read and written without ever blocking or following a link:
// anything else at its name (a folder, a FIFO, a socket, a device, a symlink) reads as no valid state. It is
// written by VPlatform::saveFile as a new file in the same folder, synced and then renamed over the name, so
// that a planted link or hard link has only its name replaced, never its target, a reader never sees a
// partly written file, and a power cut leaves the old state or the new. A writable state file in a folder
// that may not be changed is written in place (unless it has other hard links).
//
// Error convention: the functions answer false on any failure and never throw; outputs are written only on
// success.
#pragma once

#include <string>

// The state file's size in bytes; a file of any other length holds no valid state.
const size_t kUpdateStateBytes = 8;

// The state file's name, in the module folder of the program that checks.
const char* const kUpdateStateFileName = "updtChck.dat";

// The 8 bytes of the state file for two times.
//   encodeUpdateState(0.0f, 0.0f) == std::string(8, '\0')
//   encodeUpdateState(1.0f, 0.0f) == std::string("\x00\x00\x80\x3f\x00\x00\x00\x00", 8)
std::string encodeUpdateState(float lastCheck, float lastDisplay);

// The two times of 8 state bytes; false for any other length.
bool decodeUpdateState(const std::string& bytes, float& lastCheck, float& lastDisplay);

// Reads the state file at `path`; false when nothing valid is there (missing, not a regular file, a
// symlink, not 8 bytes, unreadable).
bool readUpdateStateFile(const std::string& path, float& lastCheck, float& lastDisplay);

// Replaces the state file at `path` with the two times (see above); false when that cannot be done, for
// example in a folder that cannot be written or with a folder at `path`, which then stay as they were.
bool writeUpdateStateFile(const std::string& path, float lastCheck, float lastDisplay);
