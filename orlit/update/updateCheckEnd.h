// How an update check ends: one value that the checker, the reason line and orlit-host share.
//
// Pure: an enumeration and its names; any thread may use them.
#pragma once

#include "orlit/orlitUpdateExport.h"

/// Why a check ended.
enum class EUpdateCheckEnd {
    NONE,        ///< no check has ended yet
    ANSWERED,    ///< the answer was read and is a version file (it may still tell nothing new)
    FAILED,      ///< a network, proxy or TLS error, or an error status
    REDIRECTED,  ///< a redirect (3xx status) that is not followed: no target, a target that the address rule
                 ///< refuses, HTTPS to HTTP, or more redirects than updateLimits::kMaxRedirects
    TIMED_OUT,   ///< no complete answer within the time allowed
    TOO_LARGE,   ///< the answer (inflated) grew beyond its limit, or its compressed body beyond its own
    ENCODED,     ///< the answer came in an encoding that is not read (any Content-Encoding but identity,
                 ///< gzip, x-gzip and deflate)
    CORRUPT,     ///< the answer came compressed but could not be inflated (damaged, or cut short)
    NOT_VERSION_FILE,  ///< an answer without a valid "last:" line (an HTML page, an empty body, 204)
    BAD_PROXY,         ///< the proxy that the environment names cannot be used; nothing was sent
};

/// The end's name as written above, for logs and test output.
///   getUpdateCheckEndName(EUpdateCheckEnd::TOO_LARGE) == "TOO_LARGE"
ORLIT_UPDATE_EXPORT const char* getUpdateCheckEndName(EUpdateCheckEnd end);
