#include "orlit/update/answerDecoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compressedAnswer.h"

namespace {

using Status = CAnswerInflater::Status;

// Printable bytes that barely compress, the same for every run.
std::string noiseText(size_t size, uint32_t seed = 12345) {
    std::string text(size, ' ');
    for (char& c : text) {
        // Unsigned arithmetic wraps around by definition, so a seed gives the same text on every
        // platform.
        seed = seed * 1103515245u + 12345u;
        // The remainder runs from 0 to 94, which keeps the characters between ' ' (32) and '~'
        // (126).
        c = static_cast<char>(' ' + (seed >> 16) % 95);
    }
    return text;
}

// Feeds `body` in pieces of `pieceBytes` (0: all at once), stopping at the first failure, then finishes.
Status inflateAll(CAnswerInflater& inflater, const std::string& body, size_t pieceBytes) {
    const size_t step = pieceBytes == 0 ? std::max<size_t>(body.size(), 1) : pieceBytes;
    // An empty body never enters the loop, so finish() alone decides its status. Otherwise the
    // last piece may be shorter: 10 bytes in steps of 3 are fed as 3, 3, 3 and 1.
    for (size_t at = 0; at < body.size(); at += step) {
        const Status s = inflater.feed(body.data() + at, std::min(step, body.size() - at));
        if (s != Status::OK)
            return s;
    }
    return inflater.finish();
}

struct Outcome {
    Status status;
    std::string text;
};

// The default limit of 1 MiB lies well above the texts of the tests that rely on it (at most
// 300000 bytes), so TOO_LARGE cannot get in the way there.
Outcome inflateBody(EAnswerEncoding encoding, const std::string& body, size_t pieceBytes,
                    size_t maxTextBytes = 1024 * 1024) {
    CAnswerInflater inflater(encoding, maxTextBytes);
    const Status s = inflateAll(inflater, body, pieceBytes);
    return {s, inflater.text()};
}

// Any status other than OK and TOO_LARGE is shown as CORRUPT, so a status added to the enum needs
// its own case here.
const char* statusName(Status s) {
    return s == Status::OK ? "OK" : s == Status::TOO_LARGE ? "TOO_LARGE" : "CORRUPT";
}

TEST(AnswerEncodingTest, HeaderValueNamesTheEncoding) {
    // The whole value must be one known name once outer blanks and case are set aside. " GZip "
    // therefore counts as gzip, while a blank inside the name, a parameter or a list makes the
    // value unsupported, even a list that only repeats gzip.
    const struct {
        const char* value;
        EAnswerEncoding encoding;
    } cases[] = {
        // plain
        {"", EAnswerEncoding::IDENTITY},
        {"identity", EAnswerEncoding::IDENTITY},
        {" Identity\t", EAnswerEncoding::IDENTITY},
        // read here, in any case and with spaces around
        {"gzip", EAnswerEncoding::GZIP},
        {"x-gzip", EAnswerEncoding::GZIP},
        {" GZip ", EAnswerEncoding::GZIP},
        {"X-GZIP", EAnswerEncoding::GZIP},
        {"deflate", EAnswerEncoding::DEFLATE},
        {"\tDEFLATE", EAnswerEncoding::DEFLATE},
        // not read: other encodings, several encodings, near misses
        {"br", EAnswerEncoding::UNSUPPORTED},
        {"compress", EAnswerEncoding::UNSUPPORTED},
        {"zstd", EAnswerEncoding::UNSUPPORTED},
        {"gzip, gzip", EAnswerEncoding::UNSUPPORTED},
        {"deflate, gzip", EAnswerEncoding::UNSUPPORTED},
        {"identity, gzip", EAnswerEncoding::UNSUPPORTED},
        {"gzip;q=1", EAnswerEncoding::UNSUPPORTED},
        {"gz", EAnswerEncoding::UNSUPPORTED},
        {"x-deflate", EAnswerEncoding::UNSUPPORTED},
        {"g zip", EAnswerEncoding::UNSUPPORTED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getAnswerEncoding(c.value), c.encoding) << "value=\"" << c.value << "\"";
}

// Every kind of stream gives back the text, whatever the pieces it comes in.
TEST(AnswerInflaterTest, InflatesEveryKindInAnyPieces) {
    // The texts stress different paths: no output at all, a short answer, noise that stays large
    // enough to need several feeds even at 16 KiB, and a run of one letter where a few input bytes
    // yield very much output.
    const std::string texts[] = {"", "last: 40000 rev5\n",
                                 "last: 40100 rev2\nchange faster\n" + noiseText(70000),
                                 std::string(300000, 'a')};
    // Both zlib-wrapped and bare streams arrive under the one name "deflate", so the inflater has
    // to tell them apart by their bytes.
    const struct {
        ECompressedKind kind;
        EAnswerEncoding encoding;
        const char* label;
    } kinds[] = {
        {ECompressedKind::GZIP, EAnswerEncoding::GZIP, "gzip"},
        {ECompressedKind::ZLIB, EAnswerEncoding::DEFLATE, "deflate, zlib-wrapped"},
        {ECompressedKind::RAW, EAnswerEncoding::DEFLATE, "deflate, bare"},
    };
    // Pieces of one byte split the two-byte zlib header and the gzip header, so recognising the
    // format must work across calls to feed().
    const size_t pieces[] = {0, 1, 2, 3, 7, 1000, 16 * 1024};
    for (const auto& k : kinds) {
        for (const std::string& text : texts) {
            const std::string body = compressedText(text, k.kind);
            // Even the empty text has a stream of some bytes, so an empty body means that nothing
            // was compressed.
            ASSERT_FALSE(body.empty());
            for (const size_t piece : pieces) {
                const Outcome o = inflateBody(k.encoding, body, piece);
                EXPECT_EQ(o.status, Status::OK)
                    << k.label << ", " << text.size() << " bytes, pieces of " << piece;
                // Comparing inside EXPECT_TRUE keeps up to 300000 bytes of text out of a failure
                // message; the sizes are printed instead.
                EXPECT_TRUE(o.text == text) << k.label << ", " << text.size() << " bytes, pieces of " << piece
                                            << ": got " << o.text.size() << " bytes";
            }
        }
    }
}

// A gzip body may hold several members, and their texts are joined. The empty member in the middle
// must neither end the text early nor add to it.
TEST(AnswerInflaterTest, GzipMembersFollowOneAnother) {
    const std::string body = compressedText("last: 40100 rev2\n", ECompressedKind::GZIP) +
                             compressedText("", ECompressedKind::GZIP) +
                             compressedText("change faster\n", ECompressedKind::GZIP);
    for (const size_t piece : {0, 1, 5}) {
        const Outcome o = inflateBody(EAnswerEncoding::GZIP, body, piece);
        EXPECT_EQ(o.status, Status::OK) << piece;
        EXPECT_EQ(o.text, "last: 40100 rev2\nchange faster\n") << piece;
    }
}

// The limit holds for the inflated text: up to it the text is whole, one byte beyond it is too large, and
// a bomb stops at once, with the text and zlib's state released.
TEST(AnswerInflaterTest, TextLimitHoldsWhileInflating) {
    const size_t limit = 1024 * 1024;
    // The first line takes 17 bytes, so the noise fills up the rest and the text is exactly
    // 1048576 bytes long.
    const std::string atLimit = "last: 40000 rev5\n" + noiseText(limit - 17);
    ASSERT_EQ(atLimit.size(), limit);
    // The limit is inclusive, which the pairs around it pin down: 1048576 bytes pass and 1048577
    // fail. With limit 0 the empty text still passes.
    const struct {
        const char* label;
        std::string text;
        size_t limit;
        Status status;
    } cases[] = {
        {"noise, exactly at the limit", atLimit, limit, Status::OK},
        {"noise, one byte beyond", atLimit + "x", limit, Status::TOO_LARGE},
        {"zeros, exactly at the limit", std::string(limit, '\0'), limit, Status::OK},
        {"zeros, one byte beyond", std::string(limit + 1, '\0'), limit, Status::TOO_LARGE},
        {"64 MiB of zeros", std::string(64u << 20, '\0'), limit, Status::TOO_LARGE},
        {"limit 0, empty text", "", 0, Status::OK},
        {"limit 0, one byte", "x", 0, Status::TOO_LARGE},
    };
    for (const auto& c : cases) {
        for (const ECompressedKind kind :
             {ECompressedKind::GZIP, ECompressedKind::ZLIB, ECompressedKind::RAW}) {
            const EAnswerEncoding encoding =
                kind == ECompressedKind::GZIP ? EAnswerEncoding::GZIP : EAnswerEncoding::DEFLATE;
            const std::string body = compressedText(c.text, kind);
            for (const size_t piece : {size_t(0), size_t(16 * 1024)}) {
                // The inflater is built here rather than through inflateBody because the checks
                // after a failure need the same object again.
                CAnswerInflater inflater(encoding, c.limit);
                const Status s = inflateAll(inflater, body, piece);
                EXPECT_EQ(s, c.status) << c.label << ", kind " << static_cast<int>(kind) << ", pieces of "
                                       << piece << ": " << statusName(s);
                if (c.status == Status::OK) {
                    EXPECT_TRUE(inflater.text() == c.text) << c.label;
                } else {
                    // What was inflated before the limit was hit must be gone, so a caller cannot
                    // mistake the beginning of a text for the whole.
                    EXPECT_TRUE(inflater.text().empty()) << c.label;
                    // the failure sticks
                    EXPECT_EQ(inflater.feed(body.data(), std::min<size_t>(body.size(), 10)), c.status)
                        << c.label;
                    // The stream was given up midway, yet finish() must repeat TOO_LARGE and not
                    // report the missing end as CORRUPT.
                    EXPECT_EQ(inflater.finish(), c.status) << c.label;
                }
            }
        }
    }
}

// A bomb in 16 KiB pieces is given up within the first pieces: no more of it is inflated than the limit.
TEST(AnswerInflaterTest, BombIsGivenUpWithinTheFirstPieces) {
    const std::string body = compressedText(std::string(64u << 20, '\0'), ECompressedKind::GZIP);
    CAnswerInflater inflater(EAnswerEncoding::GZIP, 1024 * 1024);
    size_t fed = 0;
    Status s = Status::OK;
    // The loop is written out instead of calling inflateAll because the test needs the number of
    // bytes fed, including the piece that fails.
    while (s == Status::OK && fed < body.size()) {
        const size_t piece = std::min<size_t>(16 * 1024, body.size() - fed);
        s = inflater.feed(body.data() + fed, piece);
        fed += piece;
    }
    EXPECT_EQ(s, Status::TOO_LARGE);
    // The bound is a single piece, so the very first feed() has to fail. At about 1000 to 1, the 1
    // MiB limit is passed after roughly 1 KiB of input, while the whole body is about 64 KiB.
    EXPECT_LE(fed, 16u * 1024) << "of " << body.size();  // zeros compress about 1000 to 1
}

TEST(AnswerInflaterTest, DamagedOrIncompleteBodiesAreCorrupt) {
    const std::string text = "last: 40100 rev2\nchange faster\nchange smaller\n";
    const std::string gzip = compressedText(text, ECompressedKind::GZIP);
    const std::string zlib = compressedText(text, ECompressedKind::ZLIB);
    const std::string raw = compressedText(text, ECompressedKind::RAW);
    // Takes its string by value, so each case damages its own copy by one bit. A gzip stream ends
    // in four bytes of check value and four of length: size - 6 hits the former and size - 1 the
    // latter.
    auto flipped = [](std::string s, size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    // a zlib stream that asks for a preset dictionary: FDICT set, header check adjusted
    std::string withDictionary = zlib;
    // The adjusted header check holds only together with a first byte of 0x78.
    withDictionary[1] = static_cast<char>(0xf9);  // 0x78f9 % 31 == 0, FDICT set
    // The dictionary id takes four bytes right after the two-byte header. The explicit length is
    // needed because the literal starts with a zero byte, where a plain C string would end.
    withDictionary.insert(2, std::string("\x00\x00\x00\x01", 4));
    // Bytes after a complete stream are an error as well. Only gzip may go on, and only with
    // another whole member, which is why a doubled zlib stream is corrupt. The last two cases use
    // a sound gzip body, so it is the encoding alone that is refused.
    const struct {
        const char* label;
        EAnswerEncoding encoding;
        std::string body;
    } cases[] = {
        {"empty gzip body", EAnswerEncoding::GZIP, ""},
        {"empty deflate body", EAnswerEncoding::DEFLATE, ""},
        {"one byte of deflate", EAnswerEncoding::DEFLATE, zlib.substr(0, 1)},
        {"plain text as gzip", EAnswerEncoding::GZIP, text},
        {"plain text as deflate", EAnswerEncoding::DEFLATE, text},
        {"gzip, wrong magic", EAnswerEncoding::GZIP, flipped(gzip, 0)},
        {"gzip, damaged check value", EAnswerEncoding::GZIP, flipped(gzip, gzip.size() - 6)},
        {"gzip, wrong length", EAnswerEncoding::GZIP, flipped(gzip, gzip.size() - 1)},
        {"gzip, damaged data", EAnswerEncoding::GZIP, flipped(gzip, 12)},
        {"gzip, without its trailer", EAnswerEncoding::GZIP, gzip.substr(0, gzip.size() - 8)},
        {"gzip, then garbage", EAnswerEncoding::GZIP, gzip + "garbage"},
        {"gzip, then a cut member", EAnswerEncoding::GZIP, gzip + gzip.substr(0, 12)},
        {"zlib, damaged check value", EAnswerEncoding::DEFLATE, flipped(zlib, zlib.size() - 1)},
        {"zlib, then garbage", EAnswerEncoding::DEFLATE, zlib + "x"},
        {"zlib, twice", EAnswerEncoding::DEFLATE, zlib + zlib},
        {"zlib, preset dictionary", EAnswerEncoding::DEFLATE, withDictionary},
        {"bare deflate, then garbage", EAnswerEncoding::DEFLATE, raw + "x"},
        {"bare deflate, cut short", EAnswerEncoding::DEFLATE, raw.substr(0, raw.size() - 1)},
        {"gzip body as deflate", EAnswerEncoding::DEFLATE, gzip},
        {"zlib body as gzip", EAnswerEncoding::GZIP, zlib},
        {"not an encoding that is inflated", EAnswerEncoding::UNSUPPORTED, gzip},
        {"not an encoding that is inflated", EAnswerEncoding::IDENTITY, gzip},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {0, 1, 3}) {
            const Outcome o = inflateBody(c.encoding, c.body, piece);
            EXPECT_EQ(o.status, Status::CORRUPT)
                << c.label << ", pieces of " << piece << ": " << statusName(o.status);
            // This also covers damage that shows only in the trailer, when the full text has
            // already been inflated.
            EXPECT_TRUE(o.text.empty()) << c.label;
        }
    }
    // every cut of a sound body is no complete stream; only the whole body is
    for (const auto& body :
         {std::make_pair(EAnswerEncoding::GZIP, gzip), std::make_pair(EAnswerEncoding::DEFLATE, zlib),
          std::make_pair(EAnswerEncoding::DEFLATE, raw)}) {
        // The range includes both ends: size 0 is the empty body, and the last round is the whole
        // body, the one cut that must give OK.
        for (size_t size = 0; size <= body.second.size(); ++size) {
            const Outcome o = inflateBody(body.first, body.second.substr(0, size), 0);
            EXPECT_EQ(o.status, size == body.second.size() ? Status::OK : Status::CORRUPT)
                << "cut at " << size << " of " << body.second.size();
        }
    }
}

// Taking the text empties the inflater, so text() has nothing left afterwards and a caller that
// still needs the text must keep the returned string.
TEST(AnswerInflaterTest, TakeTextHandsTheTextOver) {
    CAnswerInflater inflater(EAnswerEncoding::GZIP, 100);
    const std::string body = compressedText("last: 40000 rev5\n", ECompressedKind::GZIP);
    ASSERT_EQ(inflateAll(inflater, body, 4), Status::OK);
    EXPECT_EQ(inflater.takeText(), "last: 40000 rev5\n");
    EXPECT_TRUE(inflater.text().empty());
}

// zlib's memory for an inflater, counted, with every allocation from the `failFrom`-th on refused (0: none).
struct CountedMemory {
    int failFrom = 0;
    int allocations = 0;
    int live = 0;

    static void* allocate(void* opaque, unsigned int items, unsigned int size) {
        auto* self = static_cast<CountedMemory*>(opaque);
        if (self->failFrom > 0 && ++self->allocations >= self->failFrom)
            return nullptr;
        ++self->live;
        return calloc(items, size);
    }
    static void release(void* opaque, void* address) {
        --static_cast<CountedMemory*>(opaque)->live;
        free(address);
    }
    SInflaterMemory memory() { return {&CountedMemory::allocate, &CountedMemory::release, this}; }
};

// When zlib gets no memory, for its state (taken when the stream starts) or for its window (taken once the
// first bytes inflate), the inflater fails as CORRUPT, stays failed, and gives back all it took: the
// destructor releases nothing twice and leaves nothing behind.
TEST(AnswerInflaterTest, MemoryRefusedToZlibIsAFailureThatReleasesEverything) {
    const std::string text = "last: 40100 rev2\nchange faster\n";
    const struct {
        const char* label;
        EAnswerEncoding encoding;
        ECompressedKind kind;
        int failFrom;
        Status status;
    } cases[] = {
        {"gzip, all memory", EAnswerEncoding::GZIP, ECompressedKind::GZIP, 0, Status::OK},
        {"gzip, no state", EAnswerEncoding::GZIP, ECompressedKind::GZIP, 1, Status::CORRUPT},
        {"gzip, no window", EAnswerEncoding::GZIP, ECompressedKind::GZIP, 2, Status::CORRUPT},
        {"deflate, zlib-wrapped, no state", EAnswerEncoding::DEFLATE, ECompressedKind::ZLIB, 1,
         Status::CORRUPT},
        {"deflate, bare, no state", EAnswerEncoding::DEFLATE, ECompressedKind::RAW, 1, Status::CORRUPT},
        {"deflate, bare, no window", EAnswerEncoding::DEFLATE, ECompressedKind::RAW, 2, Status::CORRUPT},
    };
    for (const auto& c : cases) {
        CountedMemory counted;
        counted.failFrom = c.failFrom;
        const std::string body = compressedText(text, c.kind);
        {
            CAnswerInflater inflater(c.encoding, 1024 * 1024, counted.memory());
            EXPECT_EQ(inflateAll(inflater, body, 7), c.status) << c.label;
            EXPECT_EQ(inflater.text(), c.status == Status::OK ? text : "") << c.label;
            EXPECT_EQ(inflater.feed(body.data(), body.size()),
                      c.status == Status::OK ? Status::CORRUPT : c.status)
                << c.label << ": after the end";
            EXPECT_EQ(counted.live, 0) << c.label << ": zlib's memory kept after the end or the failure";
        }
        EXPECT_EQ(counted.live, 0) << c.label;
    }
}

}  // namespace
