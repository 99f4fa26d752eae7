#include "orlit/update/answerReader.h"

#include <algorithm>

#include "orlit/update/updateLimits.h"

using updateLimits::kMaxAnswerBytes;
using updateLimits::kMaxCompressedAnswerBytes;

CAnswerReader::CAnswerReader(const std::string& contentEncoding) {
    const EAnswerEncoding encoding = getAnswerEncoding(contentEncoding);
    if (encoding == EAnswerEncoding::UNSUPPORTED) {
        _fail(EUpdateCheckEnd::ENCODED);
    } else if (encoding != EAnswerEncoding::IDENTITY) {
        _compressed = true;
        _inflater = std::make_unique<CAnswerInflater>(encoding, static_cast<std::size_t>(kMaxAnswerBytes));
    }
}

CAnswerReader::~CAnswerReader() = default;

bool CAnswerReader::_fail(EUpdateCheckEnd end) {
    _end = end;
    _inflater.reset();
    std::string().swap(_text);
    return false;
}

std::size_t CAnswerReader::getRoom() const {
    if (_end != EUpdateCheckEnd::NONE)
        return 0;
    const std::int64_t room = _compressed ? kMaxCompressedAnswerBytes + 1 - _compressedBytes
                                          : kMaxAnswerBytes + 1 - static_cast<std::int64_t>(_text.size());
    return static_cast<std::size_t>(std::max<std::int64_t>(room, 0));
}

bool CAnswerReader::feed(const char* data, std::size_t size) {
    if (_end != EUpdateCheckEnd::NONE)
        return false;
    if (!_compressed) {
        _text.append(data, std::min(size, getRoom()));
        return static_cast<std::int64_t>(_text.size()) <= kMaxAnswerBytes ||
               _fail(EUpdateCheckEnd::TOO_LARGE);
    }
    const std::size_t taken = std::min(size, getRoom());
    _compressedBytes += static_cast<std::int64_t>(taken);
    if (_compressedBytes > kMaxCompressedAnswerBytes) {
        _compressedBodyTooLarge = true;
        return _fail(EUpdateCheckEnd::TOO_LARGE);
    }
    switch (_inflater->feed(data, taken)) {
        case CAnswerInflater::Status::OK:
            return true;
        case CAnswerInflater::Status::TOO_LARGE:
            return _fail(EUpdateCheckEnd::TOO_LARGE);
        case CAnswerInflater::Status::CORRUPT:
            break;
    }
    return _fail(EUpdateCheckEnd::CORRUPT);
}

EUpdateCheckEnd CAnswerReader::finish() {
    if (_end != EUpdateCheckEnd::NONE)
        return _end;
    if (_inflater != nullptr) {
        // A compressed answer must also have ended with its stream.
        if (_inflater->finish() != CAnswerInflater::Status::OK) {
            _fail(EUpdateCheckEnd::CORRUPT);
            return _end;
        }
        _text = _inflater->takeText();
        _inflater.reset();
    }
    _answer = parseUpdateAnswer(_text);
    _end = _answer.hasVersion ? EUpdateCheckEnd::ANSWERED : EUpdateCheckEnd::NOT_VERSION_FILE;
    return _end;
}
