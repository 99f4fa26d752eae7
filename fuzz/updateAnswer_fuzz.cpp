// Feeds arbitrary bytes to the update answer parser and composes the host's message from the result: no
// crash, no hang, and no output that outgrows its input (each note holds at most its line plus one space
// and one line feed). The result must also be exactly what a plain reading with the text functions that
// define the answer's grammar gives; that reading is slow on large texts, so it is done up to 64 KiB.
#include <cstddef>
#include <cstdint>
#include <string>

#include "orlit/update/updateAnswer.h"
#include "support/referenceUpdateAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const SUpdateAnswer answer = parseUpdateAnswer(body);
    if (answer.revisionNotes.size() > 2 * size || answer.changeNotes.size() > 2 * size)
        __builtin_trap();
    if (size <= 64 * 1024) {
        const SUpdateAnswer reference = parseUpdateAnswerByReference(body);
        if (answer.latestVersionNb != reference.latestVersionNb ||
            answer.latestRevisionNb != reference.latestRevisionNb ||
            answer.revisionNotes != reference.revisionNotes || answer.changeNotes != reference.changeNotes)
            __builtin_trap();
    }
    const std::string message = composeUpdateMessage(answer, 40000, 5, "https://maker.example");
    if (message.size() > 2 * size + 512)
        __builtin_trap();
    return 0;
}
