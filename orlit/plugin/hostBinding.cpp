#include "orlit/plugin/hostBinding.h"

#include <cstdio>
#include <iterator>
#include <type_traits>

#include "orlit/platform/vPlatform.h"
#include "orlit/plugin/simExtOrlit.h"

#define ORLIT_HOST_ENTRY(name) OrlitHostFunction name = nullptr;
#define ORLIT_HOST_UNDERSCORE_ENTRY(name) OrlitHostFunction name = nullptr;
#define ORLIT_HOST_CALLED_ENTRY(name, type) type name = nullptr;
#include "orlit/plugin/hostEntryPoints.inc"

void* simLib = nullptr;

namespace {

constexpr bool startsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

// The list must keep its shape: 508 "sim" names and 99 "_sim" names, each in the right group.
#define ORLIT_HOST_ENTRY(name) +1
#define ORLIT_HOST_UNDERSCORE_ENTRY(name)
constexpr int kListedSimEntries = 0
#include "orlit/plugin/hostEntryPoints.inc"
    ;
#define ORLIT_HOST_ENTRY(name)
#define ORLIT_HOST_UNDERSCORE_ENTRY(name) +1
constexpr int kListedUnderscoreEntries = 0
#include "orlit/plugin/hostEntryPoints.inc"
    ;
static_assert(kListedSimEntries == kHostSimEntryCount, "the host entry list must hold 508 \"sim\" names");
static_assert(kListedUnderscoreEntries == kHostUnderscoreEntryCount,
              "the host entry list must hold 99 \"_sim\" names");
static_assert(kListedSimEntries + kListedUnderscoreEntries == 607, "the host entry list must hold 607 names");

#define ORLIT_HOST_ENTRY(name) static_assert(startsWith(#name, "sim"), #name " must start with \"sim\"");
#define ORLIT_HOST_UNDERSCORE_ENTRY(name) \
    static_assert(startsWith(#name, "_sim"), #name " must start with \"_sim\"");
#include "orlit/plugin/hostEntryPoints.inc"

// Writing and testing a variable through its own type keeps every variable's type intact, whatever the
// entry's function-pointer type is. Function and object pointers have one representation on the platforms
// that the plug-in runs on (the platform loader's symbol look-up relies on it).
template <auto* variable>
void storeAddress(void* address) {
    using Pointer = std::remove_pointer_t<decltype(variable)>;
    *variable = reinterpret_cast<Pointer>(address);
}

template <auto* variable>
bool isMissing() {
    return *variable == nullptr;
}

struct HostEntry {
    const char* name;
    void (*store)(void* address);
    bool (*missing)();
};

#define ORLIT_HOST_ENTRY(name) {#name, &storeAddress<&name>, &isMissing<&name>},
#define ORLIT_HOST_UNDERSCORE_ENTRY(name) {#name, &storeAddress<&name>, &isMissing<&name>},
const HostEntry kHostEntries[] = {
#include "orlit/plugin/hostEntryPoints.inc"
};
static_assert(std::size(kHostEntries) == kHostEntryCount);

}  // namespace

std::string hostLibraryFileName() {
    return std::string(ORLIT_HOST_LIBRARY_BASE_NAME) + VPlatform::sharedLibrarySuffix();
}

void* loadSimLibrary(const char* path) {
    return VPlatform::openLibrary(path);
}

int unloadSimLibrary(void* library) {
    return VPlatform::closeLibrary(library);
}

void* _getProcAddress(void* library, const char* name) {
    return VPlatform::findSymbol(library, name);
}

int getSimProcAddresses(void* library) {
    // Every look-up happens before any check, so that each variable holds what the library has.
    for (const HostEntry& entry : kHostEntries)
        entry.store(_getProcAddress(library, entry.name));
    for (const HostEntry& entry : kHostEntries) {
        if (entry.missing()) {
            std::printf("Could not find function %s\n", entry.name);
            return 0;
        }
    }
    return 1;
}

void clearSimProcAddresses() {
    for (const HostEntry& entry : kHostEntries)
        entry.store(nullptr);
}
