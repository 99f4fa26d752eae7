/// @file
/// Base64 as RFC 4648 defines it (alphabet A-Z, a-z, 0-9, '+', '/', padding '='), without line breaks.
///
/// Encoding never fails. Decoding never reports an error either: it reads from the start of the text and
/// stops at the first '=' or the first character outside the alphabet, and decodes what came before; any byte
/// sequence is a valid input.
///   base64_encode("Man", 3) == "TWFu";   base64_encode("M", 1) == "TQ==";
///   base64_decode("TWFu\nTWFu") == "Man"
///
/// Threads: any thread, at any time; the lookup tables are built once, safely, at their first use.
#pragma once

#include <string>

#include "orlit/orlitCoreExport.h"

/// Orlit's own names that other libraries may use as well (base64_encode, Thread, VFile). Their exported
/// symbols are those of namespace orlit, so that another library's function or class of the same name in
/// the same process is never bound in their place; a using-declaration after each keeps the short name
/// for the code, which calls them as base64_encode, Thread and VFile.
namespace orlit {

/// The base64 text of `length` bytes; a length of 0 gives the empty text.
ORLIT_CORE_EXPORT std::string base64_encode(const unsigned char* bytes, unsigned int length);

/// The bytes of the valid prefix of `text` (up to the first '=' or non-alphabet character): every group of
/// four characters gives three bytes, a final group of two or three characters gives one or two, and a
/// single leftover character gives nothing.   "TQ" -> "M";   "=TWFu" -> ""
ORLIT_CORE_EXPORT std::string base64_decode(const std::string& text);

}  // namespace orlit

using orlit::base64_decode;
using orlit::base64_encode;
