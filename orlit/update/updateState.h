// The update checker's state file "updtChck.dat": the last check time and the last time a message was set
// aside, as exactly 8 bytes without a header: two IEEE-754 single-precision floats, little-endian whatever
// the machine, in seconds since 1970-01-01 UTC (last check at offset 0, last display at offset 4).
//
// The file is read and written without ever blocking. It is saved by VFile::saveWholeFile: a new file in
// the same folder, synced and then renamed over the name, so that a reader never sees a partly written file
// and a power cut leaves the old state or the new. What stands at the name decides what is written:
// - a state file (a regular file of 8 bytes), or a symlink to one or to nothing yet: read and written
//   through the link; a state file with several hard links is rewritten in place, so that every name
//   sees it;
// - anything else (a file of another size, whatever its links; a symlink to anything else, a FIFO, a
//   socket): reads as no valid state and is replaced by a fresh state file under the name, never followed;
//   a link's target and a file's other names keep their content. A folder there fails.
// A writable state file in a folder that may not be changed is written in place. The folder that holds the
// file also holds the host library that the plug-in loads, so whoever can plant a link there can already
// run code in the host: following a link to a state file gives nobody anything new.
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

// Reads the state file at `path`, through a symlink; false when nothing valid is there (missing, not a
// regular file, not 8 bytes, unreadable).
bool readUpdateStateFile(const std::string& path, float& lastCheck, float& lastDisplay);

// Replaces the state file at `path` with the two times (see above); false when that cannot be done, for
// example in a folder that cannot be written or with a folder at `path`, which then stay as they were.
bool writeUpdateStateFile(const std::string& path, float lastCheck, float lastDisplay);
