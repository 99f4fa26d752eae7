// The one reader of an update answer: fed the body's bytes as they arrive and the value of its
// Content-Encoding header, it holds the size limits of updateLimits.h, inflates a compressed body, and at
// the end tells how the check ends by its answer and what the answer said. The checker feeds it what Qt
// hands over of a reply; `orlit-host check-answer` feeds it a file. So both read an answer alike.
//
//   CAnswerReader reader("gzip");
//   while (more) { if (!reader.feed(piece, size)) break; }     // false: ended early, stop reading
//   EUpdateCheckEnd end = reader.finish();  // ANSWERED, NOT_VERSION_FILE, TOO_LARGE, CORRUPT or ENCODED
//   if (end == EUpdateCheckEnd::ANSWERED) use reader.answer();
//
// The ends, decided here only:
//   - ENCODED: a Content-Encoding that is not read (anything but identity, gzip, x-gzip, deflate);
//   - TOO_LARGE: a plain body, or the inflated text, longer than kMaxAnswerBytes; a compressed body longer
//     than kMaxCompressedAnswerBytes;
//   - CORRUPT: a compressed body that is damaged, cut short or empty (see answerDecoding.h);
//   - NOT_VERSION_FILE: a text without a valid "last:" line (updateAnswer.h);
//   - ANSWERED: anything else.
// Memory: at most the limit plus one byte of text (plus zlib's state for a compressed body); a failure
// releases it at once.
//
// Threads: one reader belongs to one thread at a time. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "orlit/update/answerDecoding.h"
#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateCheckEnd.h"

class CAnswerReader {
public:
    /// `contentEncoding` is the header's value as it came ("" when there was none).
    explicit CAnswerReader(const std::string& contentEncoding);
    ~CAnswerReader();
    CAnswerReader(const CAnswerReader&) = delete;
    CAnswerReader& operator=(const CAnswerReader&) = delete;

    /// Takes the next bytes of the body. False once the answer has ended early (getEnd() tells why): the
    /// caller reads no more of it.
    bool feed(const char* data, std::size_t size);

    /// How many bytes the reader may still take before it knows the answer too large; a caller that reads
    /// at most this much at a time never holds more than a limit plus one byte. 0 once it has ended.
    std::size_t getRoom() const;

    /// Tells that the body has ended and answers how the check ends by it (never NONE). Later calls
    /// answer the same.
    EUpdateCheckEnd finish();

    /// NONE while the answer is sound and not finished; otherwise the end (see finish()).
    EUpdateCheckEnd getEnd() const { return _end; }
    /// Whether the body was compressed (gzip or deflate).
    bool isCompressed() const { return _compressed; }
    /// For TOO_LARGE: whether the compressed body (rather than the text) passed its limit.
    bool isCompressedBodyTooLarge() const { return _compressedBodyTooLarge; }
    /// The text of the answer (inflated), after finish() answered ANSWERED or NOT_VERSION_FILE.
    const std::string& getText() const { return _text; }
    /// What the text says, after finish().
    const SUpdateAnswer& getAnswer() const { return _answer; }

private:
    bool _fail(EUpdateCheckEnd end);

    std::unique_ptr<CAnswerInflater> _inflater;  // for a compressed body, until it ends
    bool _compressed = false;
    bool _compressedBodyTooLarge = false;
    std::string _text;                  // the plain body taken so far, then the whole text
    std::int64_t _compressedBytes = 0;  // of a compressed body, taken so far
    EUpdateCheckEnd _end = EUpdateCheckEnd::NONE;
    SUpdateAnswer _answer;
};
