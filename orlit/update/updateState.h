// The update checker's state file "updtChck.dat": the last check time and the last time a message was set
// aside, as exactly 8 bytes without a header: two IEEE-754 single-precision floats, little-endian whatever
// the machine, in seconds since 1970-01-01 UTC (last check at offset 0, last display at offset 4).
//
// The file is read and written without ever blocking. It is saved by VFile::saveWholeFile, which walks the
// path once and decides on, then writes, the very entry it found: a new file in the same folder, synced
// and then renamed over the name, so that a reader never sees a partly written file and a power cut
// leaves the old state or the new. What stands at the name decides what is written:
// - a state file (a regular file of 8 bytes), or a symlink to one or to nothing yet (in a folder that
//   exists): read and written through the link; a state file with several hard links, one whose owner
//   the process cannot give a new file (another user's, for a user without privileges), or one mounted on
//   its name is rewritten in place, so that every name sees it;
// - anything else (a file of another size, whatever its links; a symlink to anything else, a FIFO, a
//   socket, a device): reads as no valid state and is replaced by a fresh state file under the name,
//   never followed, opened or streamed into; a link's target and a file's other names keep their
//   content. A folder there, and a file made read-only, fail.
// A link that is flipped while the checker saves never redirects the write: the size is judged on the
// entry that is then written or replaced, so the write lands in an 8-byte state file or under the name,
// never in another file, FIFO or device. A writable state file in a folder that may not be changed is
// written in place.
//
// A shared state folder (the module folder made writable for several users, or a read-only install folder
// whose updtChck.dat links into one): another user who may change that folder can replace or remove the
// state file, and so make the next start check again or wait, but can neither make the checker write into
// any other file of the host user nor make it block: a link there is followed only to a regular 8-byte
// file, which is written, and anything else is replaced within the shared folder. A link from the module
// folder to a state file of another user's folder is followed to that state file; the folder that holds
// the link also holds the host library that the plug-in loads, so whoever can plant a link there can
// already run code in the host: following a link to a state file gives nobody anything new.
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

// The same, and why it failed in `error` (an errno value, 0 on success).
//   int why = 0;
//   if (!writeUpdateStateFile("updtChck.dat", now, shown, why))
//       print(getUpdateStateNotSavedText("updtChck.dat", why));
bool writeUpdateStateFile(const std::string& path, float lastCheck, float lastDisplay, int& error);

// The console line for a state file that could not be written: names the path and the reason.
//   getUpdateStateNotSavedText("m/updtChck.dat", ENOSPC) ==
//       "The update check could not record its time in m/updtChck.dat (No space left on device): the next
//        start checks again."
std::string getUpdateStateNotSavedText(const std::string& path, int error);
