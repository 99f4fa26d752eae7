// The plug-in's binding to the host library: loading it, looking up the host's entry points by name and
// holding them in process-wide variables named exactly like the host's functions, so that plug-in code calls
// a host function through its variable as if it were the function itself.
//
// The variables are null until getSimProcAddresses fills them. They are hidden inside the plug-in: an
// exported data symbol named like a host function could be bound to the host's own function instead.
//
// Error convention: the loader functions answer null or 0 on failure and never throw.
//
// Threads: the host's thread only, through the plug-in's entry points; the variables are written without a
// lock, so no host function may be called through them while they are filled or cleared.
#pragma once

#include <string>

// The type of the entries that the plug-in only holds and checks; their real signatures are the host's.
using OrlitHostFunction = void (*)();
// simGetIntegerParameter(parameter, value): writes the host's integer parameter into *value. Its answer is
// not looked at.
using OrlitGetIntegerParameterFunction = int (*)(int parameter, int* value);

// One variable per host entry point, 607 in all.
#define ORLIT_HOST_ENTRY(name) extern OrlitHostFunction name;
#define ORLIT_HOST_UNDERSCORE_ENTRY(name) extern OrlitHostFunction name;
#define ORLIT_HOST_CALLED_ENTRY(name, type) extern type name;
#include "orlit/plugin/hostEntryPoints.inc"

// The loaded host library, or null. Set by simStart, closed by simEnd.
extern void* simLib;

// Counts of the entry table: names starting with "sim", with "_sim", and all of them.
constexpr int kHostSimEntryCount = 508;
constexpr int kHostUnderscoreEntryCount = 99;
constexpr int kHostEntryCount = kHostSimEntryCount + kHostUnderscoreEntryCount;

// The host library's file name: "libvesmara.so" on Linux, "libvesmara.dylib" on macOS.
std::string hostLibraryFileName();

// Opens the library file `path` with the platform loader (lazy binding, no other flag).
// Answers the handle, or null when the file is missing or cannot be loaded.
void* loadSimLibrary(const char* path);

// Closes a handle from loadSimLibrary; answers the platform loader's result (0 on success).
int unloadSimLibrary(void* library);

// The address of the entry `name` in an open library, or null.
//   _getProcAddress(simLib, "simGetIntegerParameter") != nullptr   // after a successful start
void* _getProcAddress(void* library, const char* name);

// Looks up every entry of the table in `library` and stores each address (or null) in its variable, then
// checks them in table order. At the first missing entry it prints "Could not find function <name>\n" and
// answers 0 (only that name is reported); answers 1 when every entry was found.
int getSimProcAddresses(void* library);

// Sets every entry variable back to null, so that nothing points into a library that has been closed.
void clearSimProcAddresses();
