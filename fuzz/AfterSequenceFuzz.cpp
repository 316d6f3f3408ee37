// Any after-sequence list for a level past the end of the shipped level text: the level
// it replays is chosen and its track built without a crash.
//   input: two bytes for the level (beyond the last one), then the list
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    tints::GameManager& gm = tints::fuzz::GameScene();
    gm.AfterSequenceTxt = std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 2, size - 2);
    gm.Level = 1 + (data[0] | data[1] << 8);
    tints::fuzz::ResetAndPlayAFrame(gm);
    return 0;
}
