// Any level text, any level number: the level is selected, its track assembled and a
// frame played without a crash, a hang or an unbounded allocation.
//   input: one byte for the level (1 to 64), then the level text
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    tints::GameManager& gm = tints::fuzz::GameScene();
    gm.SpawnTxt = std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 1, size - 1);
    gm.Level = 1 + data[0] % 64;
    tints::fuzz::ResetAndPlayAFrame(gm);
    return 0;
}
