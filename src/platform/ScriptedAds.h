// An ad network for tests: every load, fill, failure and event happens when the test says.
//
//   auto ads = std::make_shared<AdSdk::ScriptedAds>();
//   AdSdk::Install(ads);
//   ... the game creates and loads ads ...
//   ads->LastRewarded()->EarnReward();   // raises reward-earned on the calling thread
//   std::thread([&] { ads->LastRewarded()->Close(); }).join();   // as an SDK thread would
//
// Policies (set them before the game acts): a load fills at once unless `loadsWait`, then
// CompleteLoads() finishes them; `fill` false makes loads fail; `showFails` makes Show raise
// failed-to-show; Initialize completes at once unless `initializeWaits`. Events are raised
// on the thread that calls the test operation, never by the network on its own.
// Every ad created stays reachable here (even after the game dropped it), in order.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AdSdk.h"

namespace tints::AdSdk {

// The state a scripted ad records; read it from the test thread.
struct ScriptedState {
    int loadCalls = 0;
    int showCalls = 0;
    bool loaded = false;
    bool showing = false;
    bool hidden = false;     // banners
    bool shownOnce = false;  // banners: Show was called
    bool destroyed = false;
    bool loadPending = false;
    AdRequest lastRequest;  // what the last load asked for
};

class ScriptedBanner final : public BannerView {
public:
    ScriptedBanner(std::string unit, AdSize size, AdPosition position)
        : BannerView(std::move(unit), size, position) {}
    void LoadAd(const AdRequest&) override;
    void Show() override;
    void Hide() override;
    void Destroy() override;
    bool IsLoaded() const override;
    // Loaded, not hidden, not destroyed: what a player would see.
    bool Visible() const;
    ScriptedState State() const;
    void FinishLoad(bool filled);

    bool fill = true;
    bool loadsWait = false;

private:
    mutable std::mutex mutex_;
    ScriptedState s_;
};

class ScriptedInterstitial final : public InterstitialAd {
public:
    explicit ScriptedInterstitial(std::string unit) : InterstitialAd(std::move(unit)) {}
    void LoadAd(const AdRequest&) override;
    bool IsLoaded() const override;
    void Show() override;
    void Destroy() override;
    ScriptedState State() const;

    // Test operations: each raises its event on the calling thread.
    void FinishLoad(bool filled);
    void Close();                               // the viewer dismissed it
    void FailToShow(std::string why = "test");  // the SDK could not put it on screen

    bool fill = true;
    bool loadsWait = false;
    bool showFails = false;

private:
    mutable std::mutex mutex_;
    ScriptedState s_;
};

class ScriptedRewarded final : public RewardedAd {
public:
    explicit ScriptedRewarded(std::string unit) : RewardedAd(std::move(unit)) {}
    void LoadAd(const AdRequest&) override;
    bool IsLoaded() const override;
    void Show() override;
    void Destroy() override;
    ScriptedState State() const;

    void FinishLoad(bool filled);
    void EarnReward();
    void Close();
    void FailToShow(std::string why = "test");

    bool fill = true;
    bool loadsWait = false;
    bool showFails = false;

private:
    mutable std::mutex mutex_;
    ScriptedState s_;
};

class ScriptedAds final : public AdNetwork {
public:
    void Initialize(std::function<void()> onComplete) override;
    std::shared_ptr<BannerView> CreateBanner(std::string unitId, AdSize size, AdPosition position) override;
    std::shared_ptr<InterstitialAd> CreateInterstitial(std::string unitId) override;
    std::shared_ptr<RewardedAd> CreateRewarded(std::string unitId) override;

    // Raises every initialise completion still waiting.
    void CompleteInitialization();
    // Finishes every load still waiting, on every ad.
    void CompleteLoads(bool filled = true);

    int InitializeCalls() const;
    std::vector<std::shared_ptr<ScriptedBanner>> Banners() const;
    std::vector<std::shared_ptr<ScriptedInterstitial>> Interstitials() const;
    std::vector<std::shared_ptr<ScriptedRewarded>> Rewardeds() const;
    std::shared_ptr<ScriptedBanner> LastBanner() const;
    std::shared_ptr<ScriptedInterstitial> LastInterstitial() const;
    std::shared_ptr<ScriptedRewarded> LastRewarded() const;

    // Policies copied into each ad created from now on.
    bool fill = true;
    bool loadsWait = false;
    bool showFails = false;
    bool initializeWaits = false;

private:
    mutable std::mutex mutex_;
    int initializeCalls_ = 0;
    std::vector<std::function<void()>> pendingInit_;
    std::vector<std::shared_ptr<ScriptedBanner>> banners_;
    std::vector<std::shared_ptr<ScriptedInterstitial>> interstitials_;
    std::vector<std::shared_ptr<ScriptedRewarded>> rewardeds_;
};

}  // namespace tints::AdSdk
