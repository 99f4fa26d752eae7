// Compressed bodies for the tests of the update answer's decoding, made with zlib: gzip, zlib-wrapped
// deflate and bare deflate, at the best compression.
#pragma once

#include <zlib.h>

#include <string>

// The three ways a body may come compressed.
enum class ECompressedKind { GZIP, ZLIB, RAW };

// `text` compressed as one stream of `kind`.
//   compressedText("", ECompressedKind::ZLIB) == std::string("\x78\xda\x03\x00\x00\x00\x00\x01", 8)
inline std::string compressedText(const std::string& text, ECompressedKind kind) {
    const int windowBits = kind == ECompressedKind::GZIP ? 16 + 15 : kind == ECompressedKind::ZLIB ? 15 : -15;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}
