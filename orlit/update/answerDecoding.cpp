#include "orlit/update/answerDecoding.h"

#include <zlib.h>

#include <algorithm>

#include "orlit/util/asciiText.h"

namespace {

// What one call to inflate() may add to the text at most: the text grows by pieces of this size.
const size_t kOutPieceBytes = 16 * 1024;

// zlib's window bits: 15 (a 32 KiB window, the largest any stream may need), plus 16 for the gzip wrapper,
// negative for a bare deflate stream.
const int kZlibWindowBits = 15;
const int kGzipWindowBits = 16 + 15;
const int kRawWindowBits = -15;

// Whether two bytes open a zlib stream: compression method 8 (deflate), a window of at most 32 KiB, and the
// header check (the two bytes as a big-endian number are a multiple of 31). A bare deflate stream starts so
// only with padding bits that encoders write as zeros.
bool isZlibHeader(unsigned char cmf, unsigned char flg) {
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

struct CAnswerInflater::SZlib {
    z_stream stream{};
};

EAnswerEncoding getAnswerEncoding(const std::string& contentEncoding) {
    const std::string value = ascii::toLower(ascii::trimBlanks(contentEncoding));
    if (value.empty() || value == "identity")
        return EAnswerEncoding::IDENTITY;
    if (value == "gzip" || value == "x-gzip")
        return EAnswerEncoding::GZIP;
    if (value == "deflate")
        return EAnswerEncoding::DEFLATE;
    return EAnswerEncoding::UNSUPPORTED;
}

CAnswerInflater::CAnswerInflater(EAnswerEncoding encoding, size_t maxTextBytes, const SInflaterMemory& memory)
    : _encoding(encoding), _maxTextBytes(maxTextBytes), _memory(memory) {
    if (_encoding == EAnswerEncoding::GZIP)
        _startStream(false);
    else if (_encoding != EAnswerEncoding::DEFLATE)
        _fail(Status::CORRUPT);
}

CAnswerInflater::~CAnswerInflater() {
    if (_zlib != nullptr) {
        inflateEnd(&_zlib->stream);
        delete _zlib;
    }
}

std::string CAnswerInflater::takeText() {
    std::string text;
    text.swap(_text);
    return text;
}

CAnswerInflater::Status CAnswerInflater::_fail(Status status) {
    if (_failure == Status::OK)
        _failure = status;
    if (_zlib != nullptr) {
        inflateEnd(&_zlib->stream);
        delete _zlib;
        _zlib = nullptr;
    }
    std::string().swap(_text);
    std::string().swap(_head);
    return _failure;
}

CAnswerInflater::Status CAnswerInflater::_startStream(bool zlibWrapped) {
    _zlib = new SZlib;
    _zlib->stream.zalloc = _memory.allocate;
    _zlib->stream.zfree = _memory.release;
    _zlib->stream.opaque = _memory.opaque;
    const int windowBits = _encoding == EAnswerEncoding::GZIP ? kGzipWindowBits
                           : zlibWrapped                      ? kZlibWindowBits
                                                              : kRawWindowBits;
    if (inflateInit2(&_zlib->stream, windowBits) != Z_OK) {
        delete _zlib;  // inflateInit2 frees what it took when it fails
        _zlib = nullptr;
        return _fail(Status::CORRUPT);
    }
    return Status::OK;
}

CAnswerInflater::Status CAnswerInflater::feed(const char* data, size_t size) {
    if (_failure != Status::OK)
        return _failure;
    if (size == 0)
        return Status::OK;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    if (_zlib == nullptr) {
        // "deflate" before its kind is known: hold the first two bytes, then inflate them and the rest. (A
        // finished bare or zlib stream also has no state: _inflate refuses anything after it.)
        if (_streamEnded)
            return _inflate(bytes, size);
        const size_t taken = std::min(size, 2 - _head.size());
        _head.append(data, taken);
        if (_head.size() < 2)
            return Status::OK;
        const unsigned char cmf = static_cast<unsigned char>(_head[0]);
        const unsigned char flg = static_cast<unsigned char>(_head[1]);
        if (_startStream(isZlibHeader(cmf, flg)) != Status::OK)
            return _failure;
        const std::string head = std::move(_head);
        _head.clear();
        if (_inflate(reinterpret_cast<const unsigned char*>(head.data()), head.size()) != Status::OK)
            return _failure;
        return _inflate(bytes + taken, size - taken);
    }
    return _inflate(bytes, size);
}

CAnswerInflater::Status CAnswerInflater::_inflate(const unsigned char* data, size_t size) {
    while (size > 0) {
        if (_streamEnded) {
            // Only gzip may go on: with another member. Anything after a zlib or bare deflate stream is not
            // part of the answer.
            if (_encoding != EAnswerEncoding::GZIP || _zlib == nullptr)
                return _fail(Status::CORRUPT);
            if (inflateReset(&_zlib->stream) != Z_OK)
                return _fail(Status::CORRUPT);
            _streamEnded = false;
        }
        z_stream& z = _zlib->stream;
        // zlib counts in uInt: a very large piece goes in parts.
        const size_t in = std::min<size_t>(size, 1u << 30);
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(in);
        int result = Z_OK;
        while (z.avail_in > 0 || result == Z_OK) {
            // One byte of room beyond the limit tells a text that would pass it from one that ends there.
            const size_t room = _maxTextBytes + 1 - _text.size();
            const size_t piece = std::min(room, kOutPieceBytes);
            const size_t before = _text.size();
            _text.resize(before + piece);
            z.next_out = reinterpret_cast<Bytef*>(&_text[before]);
            z.avail_out = static_cast<uInt>(piece);
            result = inflate(&z, Z_NO_FLUSH);
            _text.resize(before + piece - z.avail_out);
            if (_text.size() > _maxTextBytes)
                return _fail(Status::TOO_LARGE);
            if (result == Z_STREAM_END) {
                _streamEnded = true;
                break;
            }
            // Z_BUF_ERROR: no progress was possible, which with room left means all input is taken.
            if (result == Z_BUF_ERROR && z.avail_out > 0)
                break;
            if (result != Z_OK && result != Z_BUF_ERROR)
                return _fail(Status::CORRUPT);  // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR
            if (z.avail_in == 0 && z.avail_out > 0)
                break;  // all input taken and nothing more waiting in zlib's state
        }
        const size_t used = in - z.avail_in;
        data += used;
        size -= used;
        if (_streamEnded && _encoding != EAnswerEncoding::GZIP) {
            inflateEnd(&z);
            delete _zlib;
            _zlib = nullptr;
        }
    }
    return Status::OK;
}

CAnswerInflater::Status CAnswerInflater::finish() {
    if (_failure != Status::OK)
        return _failure;
    if (!_streamEnded)
        return _fail(Status::CORRUPT);
    if (_zlib != nullptr) {
        inflateEnd(&_zlib->stream);
        delete _zlib;
        _zlib = nullptr;
    }
    return Status::OK;
}
