// The default game scene (no ads, no analytics) of the fuzz targets that play a level,
// built once for a whole run.
#pragma once

#include "content/DefaultScene.h"
#include "game/GameManager.h"
#include "platform/Engine.h"

namespace tints::fuzz {

// One scene for the whole run: each input rebuilds its track with a level reset
// (ResetAndPlayAFrame), as a restart of the level does.
inline GameManager& GameScene() {
    static Engine engine;
    static GameManager* gm = [] {
        ContentOptions options;
        options.withAds = false;
        options.withAnalytics = false;
        return BuildGameScene(engine, options);
    }();
    return *gm;
}

inline void ResetAndPlayAFrame(GameManager& gm) {
    gm.LvlReset();
    Engine::Current().Frame(1.0f / 30);
}

}  // namespace tints::fuzz
