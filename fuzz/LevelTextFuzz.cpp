// Any level text, any level number: the level is selected, its track assembled and a
// frame played without a crash, a hang or an unbounded allocation.
//   input: one byte for the level (1 to 64), then the level text
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "content/DefaultScene.h"
#include "game/GameManager.h"
#include "platform/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // One scene for the whole run: each input rebuilds its track with a level reset,
    // as a restart of the level does.
    static tints::Engine engine;
    static tints::GameManager* gm = [] {
        tints::ContentOptions options;
        options.withAds = false;
        options.withAnalytics = false;
        return tints::BuildGameScene(engine, options);
    }();
    gm->SpawnTxt = std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 1, size - 1);
    gm->Level = 1 + data[0] % 64;
    gm->LvlReset();
    engine.Frame(1.0f / 30);
    return 0;
}
