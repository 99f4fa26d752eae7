// The hostile update servers that the checker's defences are tried against, one row each: compression bombs,
// and floods that never end (in the body, or before the body: status line, header lines, "100 Continue"),
// over plain HTTP and over HTTPS. The test program of the same name runs each row as a test case of its own;
// the update benchmark times run command 5 against each.
//
//   for (const HostileServer& row : hostileServers())
//       FixtureServerThread server([&](HttpFixtureServer& s) { row.serve(s, kUpdateAnswerPath); });
//
// What a row guarantees follows from its kind and its protocol. Over plain HTTP, Qt's network thread reads a
// flood (a chunk, or a status or header line) for as long as bytes wait on the socket and takes the abort
// only when the stream pauses: how much it keeps and how the check ends depend on how fast the machine lets
// it read, so these rows only have to survive. Over HTTPS the socket is buffered and the abort closes it;
// there the checker bounds what a body flood costs, but Qt keeps what it reads of a header within the 2 s
// time-out. A compressed answer is bounded by the checker's own limit whatever the protocol.
#pragma once

#include <zlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orlit/update/updateCheck.h"
#include "support/httpFixtureServer.h"
#include "support/testCertificates.h"

// A compression bomb: `encoding` ("gzip" or "deflate") of 1 GiB of zeros in about 1 MB. Built from one
// compressed MiB repeated: segments that end in a sync flush are byte-aligned and can be chained.
inline std::string compressionBomb(const std::string& encoding) {
    const uLong mib = 1024 * 1024;
    const int copies = 1024;
    std::vector<unsigned char> zeros(mib, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
    std::string segment(deflateBound(&z, mib) + 64, '\0');
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(mib);
    z.next_out = reinterpret_cast<Bytef*>(&segment[0]);
    z.avail_out = static_cast<uInt>(segment.size());
    deflate(&z, Z_SYNC_FLUSH);
    segment.resize(segment.size() - z.avail_out);
    deflateEnd(&z);
    uLong crc = crc32(0, zeros.data(), static_cast<uInt>(mib));
    uLong adler = adler32(1, zeros.data(), static_cast<uInt>(mib));
    uLong crcAll = crc, adlerAll = adler;
    for (int i = 1; i < copies; ++i) {
        crcAll = crc32_combine(crcAll, crc, static_cast<z_off_t>(mib));
        adlerAll = adler32_combine(adlerAll, adler, static_cast<z_off_t>(mib));
    }
    std::string raw;
    raw.reserve(segment.size() * copies + 2);
    for (int i = 0; i < copies; ++i)
        raw += segment;
    raw += std::string("\x03\x00", 2);  // the final block: empty, fixed codes
    auto bigEndian = [](uLong v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto littleEndian = [](uLong v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    if (encoding == "gzip")
        return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + raw + littleEndian(crcAll) +
               littleEndian(static_cast<uLong>(mib * copies) & 0xffffffffu);
    return std::string("\x78\xda", 2) + raw + bigEndian(adlerAll);
}

// An answer with a Content-Encoding header.
inline FixtureResponse encodedFixtureAnswer(const std::string& body, const std::string& encoding) {
    FixtureResponse r = FixtureResponse::answer(body);
    r.headers.push_back({"Content-Encoding", encoding});
    return r;
}

// The name of the reason a check ended.
inline const char* getEndName(CUpdateCheck::End end) {
    return getUpdateCheckEndName(end);
}
// So that GoogleTest prints an end by its name.
inline void PrintTo(CUpdateCheck::End end, std::ostream* out) {
    *out << getEndName(end);
}

// What a hostile server sends.
enum class EHostileKind {
    COMPRESSED,  // a small compressed body that inflates to 1 GiB
    BODY_FLOOD,  // a chunked body without end
    HEAD_FLOOD,  // a status line, header lines or interim answers without end: no body ever starts
};

struct HostileServer {
    const char* name;   // letters, digits and '_' only: it names the test case
    const char* label;  // for people
    bool tls;
    EHostileKind kind;
    std::function<FixtureResponse()> response;  // made when the row runs: a bomb takes a moment to build
    std::vector<CUpdateCheck::End> ends;        // how the check may end; empty for a row that only survives

    // True where the code bounds the memory that the row costs: every compressed answer, and a body flood
    // over HTTPS.
    bool isGrowthBounded() const {
        return kind == EHostileKind::COMPRESSED || (tls && kind == EHostileKind::BODY_FLOOD);
    }
    // True for a flood over plain HTTP: Qt's thread reads it at the machine's pace and keeps what it reads.
    bool onlySurvives() const { return !tls && kind != EHostileKind::COMPRESSED; }

    // Sets `server` up to answer `path` as this row's server does (over TLS with the trusted test
    // certificate for a row over HTTPS).
    void serve(HttpFixtureServer& server, const std::string& path) const {
        if (tls)
            server.useTls(TestCertificates::get().trusted, TestCertificates::get().key);
        server.setResponse(path, response());
    }
};

// So that GoogleTest prints a row by its label.
inline void PrintTo(const HostileServer& row, std::ostream* out) {
    *out << row.label;
}

// Every row, plain HTTP first.
inline const std::vector<HostileServer>& hostileServers() {
    using End = CUpdateCheck::End;
    using Flood = FixtureResponse::Flood;
    using Kind = EHostileKind;
    auto gzipBomb = [] { return encodedFixtureAnswer(compressionBomb("gzip"), "gzip"); };
    auto flood = [](Flood kind) { return [kind] { return FixtureResponse::flooding(kind); }; };
    static const std::vector<HostileServer> rows = {
        // clang-format off
        {"HTTP_gzipBomb", "gzip bomb, 1 MB to 1 GiB", false, Kind::COMPRESSED, gzipBomb, {End::TOO_LARGE}},
        {"HTTP_deflateBomb", "deflate bomb, 1 MB to 1 GiB", false, Kind::COMPRESSED,
         [] { return encodedFixtureAnswer(compressionBomb("deflate"), "deflate"); }, {End::TOO_LARGE}},
        {"HTTP_bareDeflateBomb", "bare deflate bomb, 1 MB to 1 GiB", false, Kind::COMPRESSED,
         [] {
             const std::string zlibWrapped = compressionBomb("deflate");
             return encodedFixtureAnswer(zlibWrapped.substr(2, zlibWrapped.size() - 6), "deflate");
         },
         {End::TOO_LARGE}},
        {"HTTP_hugeChunk", "chunk of 0x7FFFFFFFFFFFFFFF bytes", false, Kind::BODY_FLOOD, flood(Flood::HUGE_CHUNK), {}},
        {"HTTP_oneByteChunks", "endless 1-byte chunks", false, Kind::BODY_FLOOD, flood(Flood::ONE_BYTE_CHUNKS), {}},
        {"HTTP_headerLine", "endless header line", false, Kind::HEAD_FLOOD, flood(Flood::HEADER_LINE), {}},
        {"HTTP_headerLines", "endless header lines", false, Kind::HEAD_FLOOD, flood(Flood::HEADER_LINES), {}},
        {"HTTP_statusLine", "endless status line", false, Kind::HEAD_FLOOD, flood(Flood::STATUS_LINE), {}},
        {"HTTP_continues", "endless 100 Continue", false, Kind::HEAD_FLOOD, flood(Flood::CONTINUES), {}},
        // over HTTPS
        {"HTTPS_gzipBomb", "HTTPS: gzip bomb", true, Kind::COMPRESSED, gzipBomb, {End::TOO_LARGE}},
        {"HTTPS_hugeChunk", "HTTPS: chunk of 0x7FFFFFFFFFFFFFFF bytes", true, Kind::BODY_FLOOD,
         flood(Flood::HUGE_CHUNK), {End::TOO_LARGE}},
        // whether 1 MiB of 1-byte chunks arrives within the 2 s depends on the machine
        {"HTTPS_oneByteChunks", "HTTPS: endless 1-byte chunks", true, Kind::BODY_FLOOD,
         flood(Flood::ONE_BYTE_CHUNKS), {End::TOO_LARGE, End::TIMED_OUT}},
        {"HTTPS_headerLine", "HTTPS: endless header line", true, Kind::HEAD_FLOOD, flood(Flood::HEADER_LINE),
         {End::TIMED_OUT}},
        {"HTTPS_headerLines", "HTTPS: endless header lines", true, Kind::HEAD_FLOOD, flood(Flood::HEADER_LINES),
         {End::TIMED_OUT}},
        {"HTTPS_statusLine", "HTTPS: endless status line", true, Kind::HEAD_FLOOD, flood(Flood::STATUS_LINE),
         {End::TIMED_OUT}},
        {"HTTPS_continues", "HTTPS: endless 100 Continue", true, Kind::HEAD_FLOOD, flood(Flood::CONTINUES),
         {End::TIMED_OUT}},
        // clang-format on
    };
    return rows;
}
