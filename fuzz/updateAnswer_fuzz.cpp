// Feeds arbitrary bytes to the update answer parser and composes the host's message from the result: no
// crash, no hang, and no output that outgrows its input (each note holds at most its line plus one space
// and one line feed).
#include <cstddef>
#include <cstdint>
#include <string>

#include "update/updateAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const SUpdateAnswer answer = parseUpdateAnswer(body);
    if (answer.revisionNotes.size() > 2 * size || answer.changeNotes.size() > 2 * size)
        __builtin_trap();
    const std::string message = composeUpdateMessage(answer, 40000, 5, "https://maker.example");
    if (message.size() > 2 * size + 512)
        __builtin_trap();
    return 0;
}
