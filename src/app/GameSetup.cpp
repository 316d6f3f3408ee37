#include "app/GameSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "ads/AdSettings.h"
#include "app/RunSession.h"
#include "audio/Audio.h"
#include "content/DefaultScene.h"
#include "platform/Analytics.h"
#include "platform/AdSdk.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"
#include "privacy/Consent.h"

namespace tints {

std::filesystem::path DataDir(const Options& options) {
    return options.dataDir.empty() ? DefaultDataDir("tints") : std::filesystem::path(options.dataDir);
}

namespace {

// Empty when a file can be created in `dir`; else why not.
std::string CannotWriteIn(const std::filesystem::path& dir) {
    const std::filesystem::path probe = dir / (".tints-write-check-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace

bool PrepareDataDir(const Options& options, bool& canSave, std::string& error, std::string& warning) {
    namespace fs = std::filesystem;
    canSave = true;
    const fs::path dir = DataDir(options);
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    std::string problem;
    if (status.type() == fs::file_type::not_found) {
        // A given folder is created, but not a chain of them: a typo in its parent should
        // not scatter saves into a new tree. The default folder's parents are made.
        if (!options.dataDir.empty()) {
            const fs::path parent = dir.parent_path().empty() ? fs::path(".") : dir.parent_path();
            if (!fs::is_directory(parent, ec)) problem = "its parent folder '" + parent.string() + "' does not exist";
            else if (!fs::create_directory(dir, ec) && ec) problem = "cannot create it: " + ec.message();
        } else if (fs::create_directories(dir, ec); ec) {
            problem = "cannot create it: " + ec.message();
        }
    } else if (ec) {
        problem = ec.message();
    } else if (status.type() != fs::file_type::directory) {
        problem = "it is not a folder";
    }
    if (problem.empty()) {
        if (std::string why = CannotWriteIn(dir); !why.empty()) problem = "cannot write in it: " + why;
    }
    if (problem.empty()) return true;
    if (!options.dataDir.empty()) {
        error = "--data-dir: cannot use '" + options.dataDir + "': " + problem;
        return false;
    }
    canSave = false;
    warning = "the data folder '" + dir.string() + "' cannot be used (" + problem +
              "); playing without saving progress";
    return true;
}

GameSetup::GameSetup() = default;

GameSetup::~GameSetup() {
    audio.reset();
    if (analytics && CurrentAnalyticsSdk() == analytics.get()) SetAnalyticsSdk(nullptr);
    // The engine is gone by now: the ad network's thread must find nothing to post into.
    if (installedAds) AdSdk::Install(nullptr);
}

void SetUpServices(const Options& options, GameSetup& setup) {
    Ads::AdSettings ads;
    ads.enabled = !options.noAds;
    ads.configUrl = options.adsConfigUrl;
    ads.serverIp = options.adServerUrl;
    // Nobody watches a headless run: its ads act on their own, the same way every run.
    // A scripted window run (an --input replay, a screenshot) has nobody to close an ad:
    // it acts as headless runs do, so the same script gives the same log in both.
    ads.personPresent = !options.headless && options.inputFile.empty() && options.screenshotFile.empty();
    ads.settleFetches = !ads.personPresent;
    Ads::ApplyAdSettings(ads);
    setup.installedAds = true;

    // Nobody answers a dialog in a headless run: without --consent it counts as yes to both.
    std::optional<ConsentChoice> runChoice = options.consent;
    if (!runChoice && options.headless) runChoice = ConsentChoice{true, true};
    Consent::SetRunChoice(runChoice);

    FileAnalyticsOptions analytics;
    analytics.dataDir = DataDir(options);
    analytics.collectorUrl = options.analyticsUrl;
    // Until the player has said yes nothing is written or uploaded, old events included.
    analytics.enabled = Consent::AnalyticsOn();
    setup.analytics = std::make_unique<FileAnalytics>(analytics);
    SetAnalyticsSdk(setup.analytics.get());
}

bool SetUpGame(const Options& options, Engine& engine, GameSetup& setup, std::string& error, bool canSave) {
    if (canSave) {
        // A window run writes in the background: a level's end costs the frame no flush.
        // Headless runs write on the same writer in order, while the frames go on, so a
        // failed write logs at the same point every run (the next save or the run's end).
        const auto writes = options.savesInMemory ? PreferenceStore::Writes::None
                            : options.headless    ? PreferenceStore::Writes::Ordered
                                                  : PreferenceStore::Writes::Background;
        setup.prefs = std::make_unique<PreferenceStore>(DataDir(options) / "preferences.txt", writes);
        for (const std::string& problem : setup.prefs->Problems())
            std::fprintf(stderr, "tints: %s\n", problem.c_str());
    }
    engine.prefs = setup.prefs.get();
    engine.random.Seed(options.seed);
    SetUpServices(options, setup);
    setup.audio = std::make_unique<AudioSystem>(LoadSoundSettings(setup.prefs.get()), options.seed);
    // Offline, the mix follows game time at a fixed rate; a window opens its device
    // (and starts the mixer at the device's rate) itself.
    if (!options.audioOutFile.empty()) setup.audio->StartMixer(RunSession::kAudioOutRate);

    ContentOptions content;
    content.levelsFile = options.levelsFile;
    content.afterSeqFile = options.afterSeqFile;
    content.forceLevel = options.level;
    content.templatesOnDemand = options.headless;
    engine.sceneDrawn = !options.headless;
    RegisterGameScene(engine, content);
    if (!engine.LoadSceneNow(kGameSceneName)) {
        error = std::string("the game scene '") + kGameSceneName + "' is not registered";
        return false;
    }
    return true;
}

}  // namespace tints
