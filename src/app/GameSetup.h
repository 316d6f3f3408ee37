// The engine side of a run, the same for the window and headless: saves in the data
// folder, the seeded random numbers, the settings of the ad and analytics services, and
// the game scene, loaded and ready for its first frame.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "platform/PreferenceStore.h"

namespace tints {

class Engine;

// The data folder of a run: --data-dir, else the per-user folder of "tints".
std::filesystem::path DataDir(const Options& options);

// Makes sure the data folder can hold the saves before anything is played. A --data-dir
// that is no folder, or that cannot be created (its parent must exist) or written to, is
// a bad argument: false, with one line naming the flag. An unusable default folder is not
// the player's fault: true, with `warning` saying that this run plays without saving.
bool PrepareDataDir(const Options& options, bool& canSave, std::string& error, std::string& warning);

class FileAnalytics;
class AudioSystem;

// Outlives the engine (declare it first): the scene may save or report while torn down.
struct GameSetup {
    GameSetup();
    ~GameSetup();  // uninstalls the analytics sink and the ad network
    GameSetup(const GameSetup&) = delete;
    GameSetup& operator=(const GameSetup&) = delete;

    std::unique_ptr<PreferenceStore> prefs;      // engine.prefs points here
    std::unique_ptr<AudioSystem> audio;          // the installed audio system
    std::unique_ptr<FileAnalytics> analytics;    // the installed analytics sink
    bool installedAds = false;                   // the ad settings installed a network (or none)
};

// The ad and analytics services as the options ask: ad settings applied, the analytics
// sink writing to the data folder (and posting to --analytics-url) installed.
void SetUpServices(const Options& options, GameSetup& setup);

// False, with a message, when the game scene cannot be loaded. `canSave` comes from
// PrepareDataDir: without it the run has no preference store (nothing is read or saved).
// What went wrong with the saved progress on loading is printed to standard error.
bool SetUpGame(const Options& options, Engine& engine, GameSetup& setup, std::string& error,
               bool canSave = true);

}  // namespace tints
