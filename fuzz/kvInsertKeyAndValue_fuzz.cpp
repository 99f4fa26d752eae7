// tt::insertKeyAndValue on arbitrary paths, values and texts: the text is that of the literal reference.
// For a path of plain keys and a value without braces, the value is then found at the path.
#include "orlit/util/keyValueText.h"

#include "kvFuzzInput.h"
#include "support/referenceKeyValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kvfuzz::Input in = kvfuzz::cut(data, size);
    const std::string path(in.path.c_str());
    const std::string value(in.value.c_str());
    std::string text(in.text.c_str());
    const std::string original = text;
    tt::insertKeyAndValue(path.c_str(), value.c_str(), text);
    if (original.size() <= kvfuzz::referenceLimit) {
        std::string expected = original;
        reference::insertKeyAndValue(path, value, expected);
        check(expected == text);
    }
    const bool plainPath = !path.empty() && path.find_first_of("{} ") == std::string::npos &&
                           path.front() != '@' && path.back() != '@' && path.find("@@") == std::string::npos;
    const bool plainValue = value.find_first_of("{} ") == std::string::npos;
    if (plainPath && plainValue) {
        std::string found;
        check(tt::getValueOfKey(path.c_str(), text.c_str(), found) == !value.empty());
        check(value.empty() || found == value);
    }
    return 0;
}
