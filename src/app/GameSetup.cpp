#include "app/GameSetup.h"

#include "ads/AdSettings.h"
#include "content/DefaultScene.h"
#include "platform/Analytics.h"
#include "platform/AdSdk.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"

namespace tints {

std::filesystem::path DataDir(const Options& options) {
    return options.dataDir.empty() ? DefaultDataDir("tints") : std::filesystem::path(options.dataDir);
}

GameSetup::GameSetup() = default;

GameSetup::~GameSetup() {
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
    Ads::ApplyAdSettings(ads);
    setup.installedAds = true;

    FileAnalyticsOptions analytics;
    analytics.dataDir = DataDir(options);
    analytics.collectorUrl = options.analyticsUrl;
    setup.analytics = std::make_unique<FileAnalytics>(analytics);
    SetAnalyticsSdk(setup.analytics.get());
}

bool SetUpGame(const Options& options, Engine& engine, GameSetup& setup, std::string& error) {
    setup.prefs = std::make_unique<PreferenceStore>(DataDir(options) / "preferences.txt");
    engine.prefs = setup.prefs.get();
    engine.random.Seed(options.seed);
    SetUpServices(options, setup);

    ContentOptions content;
    content.levelsFile = options.levelsFile;
    content.afterSeqFile = options.afterSeqFile;
    content.forceLevel = options.level;
    RegisterGameScene(engine, content);
    if (!engine.LoadSceneNow(kGameSceneName)) {
        error = std::string("the game scene '") + kGameSceneName + "' is not registered";
        return false;
    }
    return true;
}

}  // namespace tints
