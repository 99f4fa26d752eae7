// Feeds arbitrary bytes to the answer inflater, as gzip or deflate, in arbitrary pieces: no crash, no hang,
// and the text never grows beyond its limit. The first byte chooses the encoding (bit 0) and the limit (bits
// 1 to 3), the second seeds the sizes of the pieces; the rest is the body. The outcome must not depend on
// the pieces: the body fed at once gives the same status and the same text, a failure sticks and leaves
// the text empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzCheck.h"
#include "orlit/update/answerDecoding.h"

namespace {

using Status = CAnswerInflater::Status;

struct Outcome {
    Status status = Status::OK;
    std::string text;
};

// Feeds `body` in pieces whose sizes come from `seed` (0: all at once), then finishes.
Outcome inflate(EAnswerEncoding encoding, size_t limit, const uint8_t* body, size_t size, uint32_t seed) {
    CAnswerInflater inflater(encoding, limit);
    Outcome o;
    size_t at = 0;
    uint32_t state = seed * 2654435761u + 1;
    while (o.status == Status::OK && at < size) {
        size_t piece = size - at;
        if (seed != 0) {
            state = state * 1103515245u + 12345u;
            const size_t largest = size_t(1) << ((state >> 24) % 15);  // 1 B to 16 KiB
            piece = std::min(piece, 1 + (state >> 8) % largest);
        }
        o.status = inflater.feed(reinterpret_cast<const char*>(body + at), piece);
        at += piece;
        check(inflater.text().size() <= limit);
    }
    if (o.status == Status::OK)
        o.status = inflater.finish();
    if (o.status != Status::OK) {
        check(inflater.text().empty());
        check(inflater.feed("x", 1) == o.status && inflater.finish() == o.status);
    }
    o.text = inflater.takeText();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const size_t LIMITS[] = {0, 1, 17, 100, 4096, 65536, 1024 * 1024, 1024 * 1024};
    const EAnswerEncoding encoding = (data[0] & 1) != 0 ? EAnswerEncoding::DEFLATE : EAnswerEncoding::GZIP;
    const size_t limit = LIMITS[(data[0] >> 1) & 7];
    const uint32_t seed = data[1];
    const Outcome whole = inflate(encoding, limit, data + 2, size - 2, 0);
    if (seed != 0) {
        const Outcome pieces = inflate(encoding, limit, data + 2, size - 2, seed);
        check(pieces.status == whole.status);
        check(pieces.text == whole.text);
    }
    return 0;
}
