// Decoding of an update answer that a server sent compressed: the Content-Encoding header's value is mapped
// to one of the encodings read here, and CAnswerInflater inflates a "gzip" (also "x-gzip") or "deflate" body
// piece by piece, as it arrives, with zlib. "deflate" is read zlib-wrapped as the standard has it, and also
// as a bare deflate stream, as browsers accept it. The inflated text may not grow beyond a limit set at
// construction; the memory used stays within zlib's state (its 32 KiB window and some 7 KiB) plus the text.
//
// Error convention: nothing throws. A failure sticks: once feed() or finish() has answered TOO_LARGE or
// CORRUPT, every later call answers the same, the text is empty and zlib's state is released. A compressed
// body must be one complete stream (for gzip, one or more complete members one after the other): a body
// that stops short, an empty body, bytes after the end of a zlib or bare deflate stream, a check value that
// does not match, a zlib stream that asks for a preset dictionary, all count as CORRUPT.
#pragma once

#include <cstddef>
#include <string>

// The encodings that an answer's Content-Encoding header may name.
enum class EAnswerEncoding {
    IDENTITY,     // no header, an empty value, or "identity": the body is the text
    GZIP,         // "gzip" or "x-gzip"
    DEFLATE,      // "deflate": zlib-wrapped or bare deflate
    UNSUPPORTED,  // anything else, such as "br", "compress" or a list of several encodings
};

// The encoding that a Content-Encoding value names, ignoring case and surrounding spaces and tabs. Several
// encodings in one value (as Qt joins repeated header lines, with ", ") are not read.
//   getAnswerEncoding("") == EAnswerEncoding::IDENTITY
//   getAnswerEncoding(" GZip ") == EAnswerEncoding::GZIP
//   getAnswerEncoding("x-gzip") == EAnswerEncoding::GZIP
//   getAnswerEncoding("gzip, gzip") == EAnswerEncoding::UNSUPPORTED
//   getAnswerEncoding("br") == EAnswerEncoding::UNSUPPORTED
EAnswerEncoding getAnswerEncoding(const std::string& contentEncoding);

// Where zlib takes the memory of an inflater's state (some 7 KiB, then its 32 KiB window) from: zlib's own
// (malloc and free) while both functions are null. A program may pass its own, to count or bound that
// memory; `allocate` answers null when it gives none, and the inflater then fails with CORRUPT. Both are
// called on the thread that calls the inflater, with `opaque` as their first argument.
struct SInflaterMemory {
    void* (*allocate)(void* opaque, unsigned int items, unsigned int size) = nullptr;
    void (*release)(void* opaque, void* address) = nullptr;
    void* opaque = nullptr;
};

// Inflates one compressed body. Feed the body's bytes as they arrive, in pieces of any size (even 1 byte),
// then call finish() once the body has ended:
//   CAnswerInflater inflater(EAnswerEncoding::GZIP, 1024 * 1024);
//   for each piece: if (inflater.feed(piece.data(), piece.size()) != CAnswerInflater::Status::OK) fail;
//   if (inflater.finish() != CAnswerInflater::Status::OK) fail;
//   use inflater.text();
// A piece never makes the text grow beyond maxTextBytes: inflating stops as soon as it would, and the
// inflater answers TOO_LARGE (a body that inflates to 1 GiB costs no more than one that inflates to the
// limit plus one byte).
class CAnswerInflater {
public:
    enum class Status {
        OK,         // feed(): everything so far is sound; finish(): the body was one complete stream
        TOO_LARGE,  // the inflated text would grow beyond maxTextBytes
        CORRUPT,    // the body is no sound (or no complete) stream of the encoding, or zlib failed
    };

    // `encoding` is GZIP or DEFLATE; any other encoding makes every call answer CORRUPT.
    CAnswerInflater(EAnswerEncoding encoding, size_t maxTextBytes, const SInflaterMemory& memory = {});
    ~CAnswerInflater();
    CAnswerInflater(const CAnswerInflater&) = delete;
    CAnswerInflater& operator=(const CAnswerInflater&) = delete;

    // Inflates the next `size` bytes of the body and appends what they give to text().
    //   gzip of "last: 40000 rev5\n" fed in 1-byte pieces: each feed() OK, text() grows to that line
    //   a gzip body that inflates to the limit plus one byte: TOO_LARGE, text() empty
    //   "not gzip" fed to a GZIP inflater: CORRUPT
    Status feed(const char* data, size_t size);

    // Tells that the body has ended. OK only when it ended exactly at the end of a complete stream (gzip:
    // of a complete member); a body that stops short, or no body at all, is CORRUPT.
    Status finish();

    // The text inflated so far (the whole answer after finish() answered OK); empty after a failure.
    const std::string& text() const { return _text; }
    // Hands the text over, leaving it empty.
    std::string takeText();

private:
    struct SZlib;
    Status _fail(Status status);
    Status _startStream(bool zlibWrapped);
    Status _inflate(const unsigned char* data, size_t size);

    EAnswerEncoding _encoding;
    size_t _maxTextBytes;
    SInflaterMemory _memory;
    SZlib* _zlib = nullptr;  // null until the stream's kind is known, and after a failure or the end
    std::string _head;       // "deflate": the first bytes, held until the stream's kind is known
    std::string _text;
    bool _streamEnded = false;  // the last stream (gzip: member) ended, and nothing came after it yet
    Status _failure = Status::OK;
};
