// tt::getAllKeyValuePairs on arbitrary bytes: the pairs are those of the literal reference, their keys are
// distinct and trimmed, and writing them in normal form and reading again gives them back.
#include "orlit/util/keyValueText.h"

#include "kvFuzzInput.h"
#include "support/referenceKeyValueText.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> keys, values;
    const int n = tt::getAllKeyValuePairs(text.c_str(), keys, values);
    check(n >= 0 && static_cast<std::size_t>(n) == keys.size() && keys.size() == values.size());
    check(std::set<std::string>(keys.begin(), keys.end()).size() == keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        check(keys[i].empty() || (keys[i].front() != ' ' && keys[i].back() != ' '));
        check(values[i].empty() || (values[i].front() != ' ' && values[i].back() != ' '));
        check(keys[i].find('{') == std::string::npos);
    }
    // The text is read up to its first zero byte, as a C string.
    const std::string cText(text.c_str());
    if (cText.size() <= kvfuzz::referenceLimit) {
        std::vector<std::string> rk, rv;
        check(reference::getAllKeyValuePairs(cText, rk, rv) == n && rk == keys && rv == values);
    }
    std::vector<std::string> again, againValues;
    const std::string normal = tt::generateKeyValuePairs(keys, values);
    tt::getAllKeyValuePairs(normal.c_str(), again, againValues);
    check(again == keys && againValues == values);
    return 0;
}
