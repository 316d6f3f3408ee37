// The default game scene ("Game"): the game manager with its scene values, the
// character and camera rigs, the HUD canvas and screen template, the ad controller and
// the analytics tracker, and every template the level text can name.
//
//   RegisterGameScene(engine, options);   // once; NextLevel reloads it by name
//   engine.LoadSceneNow(kGameSceneName);
//
// The level text is read at every build (so a reload picks up an edited file): from
// ContentOptions::levelsFile, else assets/levels.txt found beside the binary (or in
// the working directory), else the copy compiled into the game. The after-sequence
// list likewise (after_sequence.txt).
#pragma once

#include <functional>
#include <string>

namespace tints {

class Engine;
class GameManager;
namespace Ads {
class AdsDisplay;
class AdsConfigProvider;
}  // namespace Ads

inline constexpr const char* kGameSceneName = "Game";

struct ContentOptions {
    std::string levelsFile;    // replaces assets/levels.txt (bad file: error logged, built-in levels)
    std::string afterSeqFile;  // replaces assets/after_sequence.txt
    std::string assetsDir;     // where levels.txt and after_sequence.txt live; empty: search
    int forceLevel = -1;       // >= 0: the game manager's ForceLevel (play this level);
                               // RegisterGameScene applies it to the first load only
    bool withAds = true;       // the ad controller and its configuration provider
    bool withAnalytics = true; // the analytics tracker
    // Road panels and coin groups built when a track first asks for them, not all 50 and
    // 53 up front. Only where nothing draws: a window's renderer prepares its shaders from
    // every template.
    bool templatesOnDemand = false;
    // Runs on the scene values before the game manager enters the scene (its on-create
    // sees them), and on the ad objects before they enter it.
    std::function<void(GameManager&)> configure;
    std::function<void(Ads::AdsDisplay&, Ads::AdsConfigProvider&)> configureAds;
};

// Registers the builder as scene "Game" with these options.
void RegisterGameScene(Engine& engine, const ContentOptions& options = {});
// Builds the scene into the engine with default options.
void BuildGameScene(Engine& engine);
// Builds the scene and returns its game manager (already in the scene and enabled).
GameManager* BuildGameScene(Engine& engine, const ContentOptions& options);

}  // namespace tints
