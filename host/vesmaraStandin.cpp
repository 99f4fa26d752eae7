// A stand-in for the Vesmara host library (libvesmara.so / libvesmara.dylib): it exports every host entry
// point of orlit/plugin/hostEntryPoints.inc, so that the plug-in can bind to it, and answers the integer
// parameters that the plug-in reads at start.
//
// simGetIntegerParameter answers parameter 1 (the version number) from the environment variable
// ORLIT_STANDIN_VERSION (default 40000) and parameter 30 (the revision number) from ORLIT_STANDIN_REVISION
// (default 0), read on every call. Every other entry does nothing; the plug-in only checks that it exists.
//
// Variants that lack chosen entries are built from this file with the compile definition
// ORLIT_STANDIN_OMIT_<name>=1 for each entry to leave out.
#include <cerrno>
#include <climits>
#include <cstdlib>

#define ORLIT_STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kVersionParameter = 1;
constexpr int kRevisionParameter = 30;
constexpr int kDefaultVersionNb = 40000;
constexpr int kDefaultRevisionNb = 0;

// The integer in the environment variable `name`, or `fallback` when it is unset or not a whole number.
int integerFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return fallback;
    return static_cast<int>(value);
}

// simGetIntegerParameter: writes the parameter into *value and answers 1, or answers -1 for a parameter
// that the stand-in does not know.
int integerParameter(int parameter, int* value) {
    if (value == nullptr)
        return -1;
    if (parameter == kVersionParameter) {
        *value = integerFromEnvironment("ORLIT_STANDIN_VERSION", kDefaultVersionNb);
        return 1;
    }
    if (parameter == kRevisionParameter) {
        *value = integerFromEnvironment("ORLIT_STANDIN_REVISION", kDefaultRevisionNb);
        return 1;
    }
    return -1;
}

}  // namespace

// ORLIT_STANDIN_OMITTED(name) expands to 1 when ORLIT_STANDIN_OMIT_<name> is defined as 1, and to 0
// otherwise; ORLIT_STANDIN_IF(condition)(then, else) picks one of two token sequences by it.
#define ORLIT_STANDIN_SECOND(first, second, ...) second
#define ORLIT_STANDIN_PROBE_1 ~, 1
#define ORLIT_STANDIN_IS_ONE(value) ORLIT_STANDIN_IS_ONE_(value)
#define ORLIT_STANDIN_IS_ONE_(value) ORLIT_STANDIN_IS_ONE__(ORLIT_STANDIN_PROBE_##value)
#define ORLIT_STANDIN_IS_ONE__(probe) ORLIT_STANDIN_SECOND(probe, 0, ~)
#define ORLIT_STANDIN_OMITTED(name) ORLIT_STANDIN_IS_ONE(ORLIT_STANDIN_OMIT_##name)
#define ORLIT_STANDIN_CAT(a, b) ORLIT_STANDIN_CAT_(a, b)
#define ORLIT_STANDIN_CAT_(a, b) a##b
#define ORLIT_STANDIN_IF(condition) ORLIT_STANDIN_CAT(ORLIT_STANDIN_IF_, condition)
#define ORLIT_STANDIN_IF_1(then, otherwise) then
#define ORLIT_STANDIN_IF_0(then, otherwise) otherwise

#define ORLIT_STANDIN_ENTRY(name) \
    ORLIT_STANDIN_IF(ORLIT_STANDIN_OMITTED(name))(, ORLIT_STANDIN_EXPORT void name(){})

#define ORLIT_HOST_ENTRY(name) ORLIT_STANDIN_ENTRY(name)
#define ORLIT_HOST_UNDERSCORE_ENTRY(name) ORLIT_STANDIN_ENTRY(name)
#define ORLIT_HOST_CALLED_ENTRY(name, type)                          \
    ORLIT_STANDIN_IF(ORLIT_STANDIN_OMITTED(name))                    \
    (                                                                \
        , ORLIT_STANDIN_EXPORT int name(int parameter, int* value) { \
            return integerParameter(parameter, value);               \
        })
#include "orlit/plugin/hostEntryPoints.inc"
