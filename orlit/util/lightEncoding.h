/// @file
/// Light encodings: in-place scramblers of byte buffers that need no key from outside.
///
/// tt::lightEncodeBuffer takes its key from the buffer's own first and last bytes, which it never changes;
/// tt::lightDecodeBuffer recomputes the key from them and undoes every step. They hide data from a casual
/// look and are no protection against anyone who wants to read it. The other light encodings, the CRC, base64
/// and the unique strings are static members of CTTUtil (orlit/util/ttUtil.h). No function reports an error;
/// buffers shorter than 3 bytes, a negative length included, are left as they are.
///
/// Threads: any thread, at any time; no state is kept.
#pragma once

#include "orlit/orlitCoreExport.h"

namespace tt {

/// Scrambles the inner bytes (positions 1 to length - 2) of the buffer; undone by lightDecodeBuffer.
ORLIT_CORE_EXPORT void lightEncodeBuffer(char* buffer, int length);

/// Restores a buffer scrambled by lightEncodeBuffer.
ORLIT_CORE_EXPORT void lightDecodeBuffer(char* buffer, int length);

}  // namespace tt
