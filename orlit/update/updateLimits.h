// The bounds of one update check, written once: the checker, orlit-host, the reason lines and the tests
// take their numbers from here.
//
// A check ends within kCheckTimeOutMs from its start, redirects, proxy and TLS included. It follows at most
// kMaxRedirects redirects. An answer's text may be kMaxAnswerBytes long (inflated, for a compressed one),
// its compressed body kMaxCompressedAnswerBytes; Qt buffers at most kAnswerReadBufferBytes of it before the
// checker takes them. A proxy's answer to the checker's CONNECT (status line and header lines) may be
// kMaxProxyAnswerBytes long; a proxy that sends more is dropped.
//
// Pure: constants and one text function; any thread may use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace updateLimits {

constexpr int kCheckTimeOutMs = 2000;
constexpr int kMaxRedirects = 50;
constexpr std::int64_t kMaxAnswerBytes = 1024 * 1024;
// Text that does not compress at all grows a little when compressed, and a body that keeps coming without
// inflating to anything is no answer either.
constexpr std::int64_t kMaxCompressedAnswerBytes = 2 * kMaxAnswerBytes;
constexpr std::int64_t kAnswerReadBufferBytes = 16 * 1024;
// curl takes up to 300 KB of a proxy's headers; a CONNECT answer is a status line and a few header lines.
constexpr std::int64_t kMaxProxyAnswerBytes = 64 * 1024;

// What a console line shows at most of a text from a server or a proxy (a reason phrase, a redirect's
// target).
constexpr std::size_t kMaxShownTextBytes = 100;

// A byte count as the console lines write a limit: whole MiB or KiB where it is one, else bytes.
//   getByteCountText(kMaxAnswerBytes) == "1 MiB"; getByteCountText(64 * 1024) == "64 KiB"
//   getByteCountText(1000) == "1000 bytes"
std::string getByteCountText(std::int64_t bytes);

}  // namespace updateLimits

// A text from a server or a proxy for the console: bytes outside printable ASCII as '?', at most
// kMaxShownTextBytes of them followed by "..." when it was longer.
//   getConsoleSafeText("Not\x1b[2J Found") == "Not?[2J Found"
std::string getConsoleSafeText(const std::string& text);
