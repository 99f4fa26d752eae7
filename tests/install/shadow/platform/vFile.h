// A header of the consumer's own, named like one of Orlit's: Orlit's headers must never pick it up.
#pragma once

namespace consumer {
inline const char* own_platform_vFile() {
    return "platform/vFile.h";
}
}  // namespace consumer
