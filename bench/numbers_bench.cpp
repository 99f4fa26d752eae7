// The number parsers and the zero-filled float format against the standard routines they are measured by:
// tt::getValidInt against std::from_chars, tt::getValidFloat against std::strtof with an end check, and
// tt::FNb(int, float, int, bool) against snprintf with the same directive. Each pair works through the same
// inputs, and every variant builds the same kind of result (a value and a success flag, or a std::string).
// The *_lexical_cast and boost_format variants show what the direct routes save.
#include "orlit/util/numberFormat.h"
#include "orlit/util/numberParse.h"

#include <benchmark/benchmark.h>

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Version numbers, revisions and configuration values as they appear in files: mostly valid, some not.
std::vector<std::string> intTexts() {
    // The fixed seed gives the same 1024 texts on every call. Each variant builds its own list, so
    // without it the parsers would be timed on different inputs.
    std::mt19937 rng(1);
    std::vector<std::string> texts;
    for (int i = 0; i < 1024; ++i) {
        // Each group of eight holds one full-range number, one small negative, one malformed text
        // and five numbers below 100000. That makes 128 texts, an eighth, that a parser must
        // refuse.
        switch (i % 8) {
            case 0:
                // The cast turns the upper half of the generator's 32-bit range into negative
                // numbers, for example 4294967295 into -1, so texts of up to ten digits and a sign
                // occur.
                texts.push_back(std::to_string(static_cast<int>(rng())));
                break;
            case 1:
                texts.push_back("-" + std::to_string(rng() % 1000));
                break;
            case 2:
                // The digits in front make a parser start well and fail late, at the letter.
                texts.push_back("12a");
                break;
            default:
                texts.push_back(std::to_string(rng() % 100000));
                break;
        }
    }
    return texts;
}

std::vector<std::string> floatTexts() {
    std::mt19937 rng(2);
    std::vector<std::string> texts;
    char buffer[64];
    for (int i = 0; i < 1024; ++i) {
        // The cast to int comes before the subtraction, which would otherwise wrap around in
        // unsigned arithmetic. A draw of 1500000 gives 500000 and so 500.0; the range is -1000 to
        // 1000 in steps of 0.001.
        const double v = static_cast<double>(static_cast<int>(rng() % 2000001) - 1000000) / 1000.0;
        switch (i % 8) {
            case 0:
                // The factor brings nearly all values below 0.0001, where %g changes to exponent
                // form: 123.456 becomes "1.23456e-05".
                std::snprintf(buffer, sizeof(buffer), "%g", v * 1e-7);
                break;
            case 1:
                // The number itself is well formed, so only a check for unread characters can
                // refuse this text.
                std::snprintf(buffer, sizeof(buffer), "%.3fx", v);
                break;
            default:
                std::snprintf(buffer, sizeof(buffer), "%.3f", v);
                break;
        }
        texts.emplace_back(buffer);
    }
    return texts;
}

// Values for which the directive is "%#06.2f": two decimals suffice (getDecimalPos with a largest count
// of 4 gives at most 2) and the extra width is 2.
std::vector<float> formatValues() {
    std::mt19937 rng(3);
    std::vector<float> values;
    values.reserve(1024);
    // A draw of 112345 gives 12345, then 123.45 and, with the quarter added, about 123.70. The
    // results run from -999.75 to 1000.25, so both signs and one to four integer digits occur.
    for (int i = 0; i < 1024; ++i)
        values.push_back(static_cast<float>(static_cast<int>(rng() % 200001) - 100000) / 100.0f + 0.25f);
    return values;
}

void getValidInt_orlit(benchmark::State& state) {
    const std::vector<std::string> texts = intTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            // The value starts at zero for every text, so a refused text cannot show the number of
            // the one before it.
            int v = 0;
            // Both the flag and the value are handed to DoNotOptimize, since nothing else reads
            // them and the compiler could otherwise drop the parsing.
            benchmark::DoNotOptimize(tt::getValidInt(t, v));
            benchmark::DoNotOptimize(v);
        }
    }
    // One iteration handles the whole list, so the count is iterations times 1024 and the reported
    // rate is in texts per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void getValidInt_from_chars(benchmark::State& state) {
    const std::vector<std::string> texts = intTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            int v = 0;
            const char* end = t.data() + t.size();
            const std::from_chars_result r = std::from_chars(t.data(), end, v);
            // from_chars reports success for "12a" too, with the value 12 and the pointer at the
            // letter. Only the comparison with the end refuses it.
            benchmark::DoNotOptimize(r.ec == std::errc() && r.ptr == end);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void getValidInt_lexical_cast(benchmark::State& state) {
    const std::vector<std::string> texts = intTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            int v = 0;
            // This form returns false for a malformed text where lexical_cast would throw, so the
            // refused eighth of the inputs adds no exception cost.
            benchmark::DoNotOptimize(boost::conversion::try_lexical_convert(t, v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void getValidFloat_orlit(benchmark::State& state) {
    const std::vector<std::string> texts = floatTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            float v = 0.0f;
            benchmark::DoNotOptimize(tt::getValidFloat(t, v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void getValidFloat_strtof(benchmark::State& state) {
    const std::vector<std::string> texts = floatTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            char* end = nullptr;
            const float v = std::strtof(t.c_str(), &end);
            // For "12.500x" the end pointer stays on the x and the comparison fails. An empty text
            // would pass it, because strtof then leaves the pointer at the start, which is also
            // the end; hence the second condition.
            benchmark::DoNotOptimize(end == t.c_str() + t.size() && !t.empty());
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void getValidFloat_lexical_cast(benchmark::State& state) {
    const std::vector<std::string> texts = floatTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            float v = 0.0f;
            benchmark::DoNotOptimize(boost::conversion::try_lexical_convert(t, v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void FNb_orlit(benchmark::State& state) {
    const std::vector<float> values = formatValues();
    for (auto _ : state) {
        for (float v : values) {
            // These arguments have to stay in step with the literal directive in the two peers, or
            // the variants would format different texts.
            std::string text = tt::FNb(2, v, 2, false);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void FNb_snprintf(benchmark::State& state) {
    const std::vector<float> values = formatValues();
    for (auto _ : state) {
        for (float v : values) {
            char buffer[64];
            // The width of 6 counts sign and point: 1.5 gives "001.50" and -1.5 gives "-01.50",
            // while -999.75 needs seven characters and is not cut. The buffer holds all of these,
            // so n is the number of characters written.
            const int n = std::snprintf(buffer, sizeof(buffer), "%#06.2f", static_cast<double>(v));
            std::string text(buffer, static_cast<std::size_t>(n));
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void FNb_boost_format(benchmark::State& state) {
    const std::vector<float> values = formatValues();
    for (auto _ : state) {
        for (float v : values) {
            // The format object is built anew for each value, so parsing the directive is part of
            // the measured cost.
            std::string text = (boost::format("%#06.2f") % v).str();
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

}  // namespace

// The part of the name before the slash is shared by the variants of one routine, so a benchmark
// filter on it selects the whole comparison.
BENCHMARK(getValidInt_orlit)->Name("getValidInt/orlit");
BENCHMARK(getValidInt_from_chars)->Name("getValidInt/from_chars");
BENCHMARK(getValidInt_lexical_cast)->Name("getValidInt/lexical_cast");
BENCHMARK(getValidFloat_orlit)->Name("getValidFloat/orlit");
BENCHMARK(getValidFloat_strtof)->Name("getValidFloat/strtof");
BENCHMARK(getValidFloat_lexical_cast)->Name("getValidFloat/lexical_cast");
BENCHMARK(FNb_orlit)->Name("FNb/orlit");
BENCHMARK(FNb_snprintf)->Name("FNb/snprintf");
BENCHMARK(FNb_boost_format)->Name("FNb/boost_format");

BENCHMARK_MAIN();
