// The byte utilities and the key-value texts against the routines they are measured by, over 1 MiB of
// random bytes:
//   base64 encode and decode against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock and Qt's
//   QByteArray::toBase64 / fromBase64 (every variant builds its result in a new string or byte array);
//   CRC-16/XMODEM against Boost's byte-table crc_optimal<16, 0x1021, 0, 0, false, false>;
//   the light encodings against memcpy of the same buffer, for their throughput.
// The key-value groups measure growth: the variant "orlit" works on a text of 100,000 pairs and the variant
// "pairs10000" on one of 10,000, so the ratio that scripts/bench prints is the cost of the large text over
// the small one (linear growth gives about 10).
// The argument split of the program launcher: tt::splitSpaceSeparatedWords over 800 kB of 8-byte words,
// against the loop over tt::extractSpaceSeparatedWord it replaced ("extractLoop", quadratic) and the
// standard library's stream extraction ("istream", which also splits at line breaks).
#include "orlit/util/base64.h"
#include "orlit/util/keyValueText.h"
#include "orlit/util/lightEncoding.h"
#include "orlit/util/namesAndWords.h"
#include "orlit/util/ttUtil.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <QByteArray>
#include <boost/crc.hpp>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t mebibyte = 1 << 20;

const std::string& randomData() {
    static const std::string data = [] {
        std::mt19937 rng(7);
        std::string s(mebibyte, '\0');
        for (char& ch : s)
            ch = static_cast<char>(rng());
        return s;
    }();
    return data;
}

const std::string& base64Text() {
    static const std::string text = CTTUtil::encode64(randomData());
    return text;
}

const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

void setBytes(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perIteration));
}

// ---- base64 ---------------------------------------------------------------------------------------------

void encode_orlit(benchmark::State& state) {
    const std::string& data = randomData();
    for (auto _ : state)
        benchmark::DoNotOptimize(base64_encode(bytes(data), static_cast<unsigned>(data.size())));
    setBytes(state, mebibyte);
}

void encode_openssl(benchmark::State& state) {
    const std::string& data = randomData();
    for (auto _ : state) {
        std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes(data),
                                      static_cast<int>(data.size()));
        out.resize(static_cast<std::size_t>(n));
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, mebibyte);
}

void encode_qt(benchmark::State& state) {
    const QByteArray data = QByteArray::fromStdString(randomData());
    for (auto _ : state)
        benchmark::DoNotOptimize(data.toBase64());
    setBytes(state, mebibyte);
}

void decode_orlit(benchmark::State& state) {
    const std::string& text = base64Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(base64_decode(text));
    setBytes(state, mebibyte);
}

void decode_openssl(benchmark::State& state) {
    const std::string& text = base64Text();
    for (auto _ : state) {
        std::string out(text.size() / 4 * 3, '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes(text),
                                      static_cast<int>(text.size()));
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);  // EVP_DecodeBlock counts the padding bytes too
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, mebibyte);
}

void decode_qt(benchmark::State& state) {
    const QByteArray text = QByteArray::fromStdString(base64Text());
    for (auto _ : state)
        benchmark::DoNotOptimize(QByteArray::fromBase64(text));
    setBytes(state, mebibyte);
}

// ---- CRC ------------------------------------------------------------------------------------------------

void crc_orlit(benchmark::State& state) {
    const std::string& data = randomData();
    for (auto _ : state)
        benchmark::DoNotOptimize(CTTUtil::getCRC(data));
    setBytes(state, mebibyte);
}

void crc_boost(benchmark::State& state) {
    const std::string& data = randomData();
    for (auto _ : state) {
        boost::crc_optimal<16, 0x1021, 0, 0, false, false> crc;
        crc.process_bytes(data.data(), data.size());
        benchmark::DoNotOptimize(crc.checksum());
    }
    setBytes(state, mebibyte);
}

// ---- Light encodings --------------------------------------------------------------------------------------

void lightBuffer_orlit(benchmark::State& state) {
    std::string buffer = randomData();
    for (auto _ : state) {
        tt::lightEncodeBuffer(&buffer[0], static_cast<int>(buffer.size()));
        benchmark::ClobberMemory();
    }
    setBytes(state, mebibyte);
}

void lightBinary_orlit(benchmark::State& state) {
    std::string buffer = randomData();
    for (auto _ : state) {
        CTTUtil::lightBinaryEncode(&buffer[0], static_cast<int>(buffer.size()));
        benchmark::ClobberMemory();
    }
    setBytes(state, mebibyte);
}

void lightText_orlit(benchmark::State& state) {
    const std::string& data = randomData();
    for (auto _ : state)
        benchmark::DoNotOptimize(CTTUtil::getLightEncodedString(data));
    setBytes(state, mebibyte);
}

void lightTextDecode_orlit(benchmark::State& state) {
    static const std::string text = CTTUtil::getLightEncodedString(randomData());
    for (auto _ : state)
        benchmark::DoNotOptimize(CTTUtil::getLightDecodedString(text));
    setBytes(state, mebibyte);
}

void copy_memcpy(benchmark::State& state) {
    const std::string& data = randomData();
    std::string buffer(data.size(), '\0');
    for (auto _ : state) {
        std::memcpy(&buffer[0], data.data(), data.size());
        benchmark::ClobberMemory();
    }
    setBytes(state, mebibyte);
}

// ---- Key-value texts ------------------------------------------------------------------------------------

// "k0 {x {0} y {a}} k1 {x {1} y {a}} ..." with `pairs` pairs.
std::string keyValueText(int pairs) {
    std::string text;
    for (int i = 0; i < pairs; ++i)
        tt::appendKeyValuePair(text, "k" + std::to_string(i), "x {" + std::to_string(i) + "} y {a}");
    return text;
}

// The lookup of the last pair's inner value: the whole top level is read.
void getValueOfKey_pairs(benchmark::State& state, int pairs) {
    const std::string text = keyValueText(pairs);
    const std::string path = "x@k" + std::to_string(pairs - 1);
    std::string value;
    for (auto _ : state)
        benchmark::DoNotOptimize(tt::getValueOfKey(path.c_str(), text.c_str(), value));
}

// A replacement in the middle of the text, on a fresh copy each time (the copy is part of the cost).
void insertKeyAndValue_pairs(benchmark::State& state, int pairs) {
    const std::string text = keyValueText(pairs);
    const std::string path = "x@k" + std::to_string(pairs / 2);
    for (auto _ : state) {
        std::string edited = text;
        tt::insertKeyAndValue(path.c_str(), "new", edited);
        benchmark::DoNotOptimize(edited);
    }
}

const std::string& argumentText() {
    static const std::string text = [] {
        std::string s;
        while (s.size() < 800000)
            s += "-abcdef ";
        return s;
    }();
    return text;
}

void split_orlit(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tt::splitSpaceSeparatedWords(argumentText()));
}

void split_extractLoop(benchmark::State& state) {
    for (auto _ : state) {
        std::string rest = argumentText();
        std::string word;
        std::vector<std::string> words;
        while (tt::extractSpaceSeparatedWord(rest, word))
            words.push_back(word);
        benchmark::DoNotOptimize(words);
    }
}

void split_istream(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(argumentText());
        std::string word;
        std::vector<std::string> words;
        while (in >> word)
            words.push_back(word);
        benchmark::DoNotOptimize(words);
    }
}

}  // namespace

BENCHMARK(encode_orlit)->Name("base64_encode_1MiB/orlit");
BENCHMARK(encode_openssl)->Name("base64_encode_1MiB/openssl");
BENCHMARK(encode_qt)->Name("base64_encode_1MiB/qt");
BENCHMARK(decode_orlit)->Name("base64_decode_1MiB/orlit");
BENCHMARK(decode_openssl)->Name("base64_decode_1MiB/openssl");
BENCHMARK(decode_qt)->Name("base64_decode_1MiB/qt");
BENCHMARK(crc_orlit)->Name("crc16_1MiB/orlit");
BENCHMARK(crc_boost)->Name("crc16_1MiB/boost");
BENCHMARK(lightBuffer_orlit)->Name("lightEncodeBuffer_1MiB/orlit");
BENCHMARK(copy_memcpy)->Name("lightEncodeBuffer_1MiB/memcpy");
BENCHMARK(lightBinary_orlit)->Name("lightBinaryEncode_1MiB/orlit");
BENCHMARK(copy_memcpy)->Name("lightBinaryEncode_1MiB/memcpy");
BENCHMARK(lightText_orlit)->Name("getLightEncodedString_1MiB/orlit");
BENCHMARK(copy_memcpy)->Name("getLightEncodedString_1MiB/memcpy");
BENCHMARK(lightTextDecode_orlit)->Name("getLightDecodedString_1MiB/orlit");
BENCHMARK(copy_memcpy)->Name("getLightDecodedString_1MiB/memcpy");
BENCHMARK_CAPTURE(getValueOfKey_pairs, large, 100000)
    ->Name("getValueOfKey_growth/orlit")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(getValueOfKey_pairs, small, 10000)
    ->Name("getValueOfKey_growth/pairs10000")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(insertKeyAndValue_pairs, large, 100000)
    ->Name("insertKeyAndValue_growth/orlit")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(insertKeyAndValue_pairs, small, 10000)
    ->Name("insertKeyAndValue_growth/pairs10000")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(split_orlit)->Name("splitArguments_800kB/orlit")->Unit(benchmark::kMillisecond);
BENCHMARK(split_extractLoop)->Name("splitArguments_800kB/extractLoop")->Unit(benchmark::kMillisecond);
BENCHMARK(split_istream)->Name("splitArguments_800kB/istream")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
