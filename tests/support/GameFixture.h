// Shared test fixture: an engine, a temporary data folder with a preference
// store, a game scene, a scripted finger and the captured log.
//
//   GameFixture f;                       // the fixture scene with its default levels
//   f.options.levels = "L#r1/f1#";       // or set options first and Build() yourself
//   f.Build();
//   f.Finger({{0.5, true}, {1.5, false}});
//   f.RunSeconds(3);
//   EXPECT_TRUE(f.log.Contains("LvlRes"));
//
// Frames run at dt = 1/30 s (two physics steps each). The scene is registered as
// "Fixture", so NextLevel's reload rebuilds it from the same options.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ads/AdsDisplay.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "privacy/Consent.h"
#include "shop/Wallet.h"
#include "FixtureScene.h"

#include <unistd.h>

namespace tints::testing {

struct FingerEvent {
    double time;  // game seconds
    bool down;
};

class GameFixture {
public:
    static constexpr float kDt = 1.0f / 30.0f;
    static constexpr const char* kSceneName = "Fixture";

    explicit GameFixture(bool withPrefs = true) {
        // Every fixture plays a fresh process: the statics start as at launch.
        ResetProcessStatics();
        static std::atomic<int> counter{0};
        dataDir = std::filesystem::temp_directory_path() /
                  ("tints-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        if (withPrefs) OpenPrefs();
    }
    ~GameFixture() {
        engine.Clear();
        engine.prefs = nullptr;
        prefs.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    GameFixture(const GameFixture&) = delete;
    GameFixture& operator=(const GameFixture&) = delete;

    static void ResetProcessStatics() {
        GameManager::instance.Reset();
        GameManager::Score_S = 0;
        GameManager::Distance_S = 0;
        Ads::AdsDisplay::DeleteSave = -1;
        // As a headless run without --consent: yes to both, no dialog.
        Consent::SetRunChoice(ConsentChoice{true, true});
        shop::Wallet::ResetForTests();
    }

    std::filesystem::path PrefsFile() const { return dataDir / "prefs.txt"; }
    // (Re)opens the store from its file, as a new process would.
    void OpenPrefs() {
        engine.prefs = nullptr;
        prefs = std::make_unique<PreferenceStore>(PrefsFile());
        engine.prefs = prefs.get();
    }

    // Registers the fixture scene with `options` and loads it; the game manager's
    // on create runs now, its first frame (and the first level reset) with the first frame.
    GameManager& Build() {
        FixtureOptions opts = options;
        engine.RegisterScene(kSceneName, [opts](Engine&) { BuildFixtureScene(opts); });
        engine.LoadSceneNow(kSceneName);
        return gm();
    }

    GameManager& gm() const { return *GameManager::instance; }
    bool HasGm() const { return static_cast<bool>(GameManager::instance); }

    // Finger events are applied at the start of the first frame whose game time has reached them.
    void Finger(std::vector<FingerEvent> events) {
        finger_ = std::move(events);
        next_ = 0;
    }
    void Press() { engine.input.Press({0.5f, 0.5f}); }
    void Release() { engine.input.Release({0.5f, 0.5f}); }
    void Key(tints::Key k) { engine.input.PressKey(k); }

    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    void RunSeconds(float s) { RunFrames(static_cast<int>(s / kDt + 0.5f)); }
    // One frame; keys pressed before it count as going down in it.
    void Step() {
        const double now = engine.time.time;
        while (next_ < finger_.size() && finger_[next_].time <= now + 1e-9) {
            if (finger_[next_].down)
                Press();
            else
                Release();
            ++next_;
        }
        engine.Frame(kDt);
        // Keys are one-frame events for the tests: let go after the frame.
        for (int k = 0; k < static_cast<int>(tints::Key::Count); ++k)
            if (engine.input.keyHeld[k]) engine.input.ReleaseKey(static_cast<tints::Key>(k));
    }

    LogCapture log;  // declared first: captures everything from construction on
    Engine engine;
    std::filesystem::path dataDir;
    std::unique_ptr<PreferenceStore> prefs;
    FixtureOptions options;

private:
    std::vector<FingerEvent> finger_;
    size_t next_ = 0;
};

}  // namespace tints::testing
