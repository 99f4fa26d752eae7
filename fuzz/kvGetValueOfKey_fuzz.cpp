// tt::getValueOfKey on arbitrary paths and texts: the answer is that of the literal reference, the value is
// written only on success, and a found value is never empty.
#include "orlit/util/keyValueText.h"

#include "kvFuzzInput.h"
#include "support/referenceKeyValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kvfuzz::Input in = kvfuzz::cut(data, size);
    const std::string path(in.path.c_str());
    const std::string text(in.text.c_str());
    std::string value = "\x01untouched";
    const bool found = tt::getValueOfKey(path.c_str(), text.c_str(), value);
    check(found ? !value.empty() : value == "\x01untouched");
    if (text.size() <= kvfuzz::referenceLimit) {
        std::string expected = "\x01untouched";
        check(reference::getValueOfKey(path, text, expected) == found && expected == value);
    }
    return 0;
}
