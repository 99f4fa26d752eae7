// tt::removeKeyAndValue on arbitrary paths and texts: the text is that of the literal reference, the path
// is gone afterwards, and the result is tidy (tidying it again changes nothing).
#include "orlit/util/keyValueText.h"
#include "orlit/util/keyValueTextSteps.h"

#include "kvFuzzInput.h"
#include "support/referenceKeyValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kvfuzz::Input in = kvfuzz::cut(data, size);
    const std::string path(in.path.c_str());
    std::string text(in.text.c_str());
    const std::string original = text;
    tt::removeKeyAndValue(path.c_str(), text);
    if (original.size() <= kvfuzz::referenceLimit) {
        std::string expected = original;
        reference::removeKeyAndValue(path, expected);
        check(expected == text);
    }
    std::string again = text;
    tt::_removeKeysWithEmptyValues(again);
    check(again == text);
    const bool plainPath = !path.empty() && path.find_first_of("{} ") == std::string::npos &&
                           path.front() != '@' && path.back() != '@' && path.find("@@") == std::string::npos;
    std::string found;
    if (plainPath)
        check(!tt::getValueOfKey(path.c_str(), text.c_str(), found));
    return 0;
}
