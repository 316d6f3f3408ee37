// Any --input text: parsed into events or refused with a message naming a line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/FingerScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tints::ParseFingerScript(text);
    return 0;
}
