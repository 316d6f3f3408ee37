// An interval ad scheduler: its own banner (top of the screen), interstitial and rewarded
// video, and an interstitial every N game-overs (N fixed, or drawn at random after each
// decision), never two within kMinSecondsBetween of game time.
//
// A plain object, not a component. Constructing one makes it the static Instance (the ad
// controller's id fetch hands it its ids through Instance). Nothing in the game constructs
// one: it is an alternative to the ad controller's own interstitial cooldown.
#pragma once

#include <memory>
#include <string>

#include "platform/AdSdk.h"

namespace tints::Ads {

class AdMob {
public:
    static constexpr float kMinSecondsBetween = 45;

    AdMob();
    ~AdMob();
    AdMob(const AdMob&) = delete;
    AdMob& operator=(const AdMob&) = delete;

    static AdMob* Instance;  // the last one constructed; null once it is gone

    // Each non-empty id replaces the stored one; then the three ads are (re)loaded.
    void InitIDs(const std::string& bannerId, const std::string& interstId, const std::string& rewardId);
    // One call per game-over.
    void OnGameOver();
    void ShowInterstitial();
    int CountOfInterstitialShown() const { return interstitialShownCount; }
    void RemoveBanner();
    void HideBanner();
    void ShowBanner();

    std::string BannerId;
    std::string InterstitialId;
    std::string RewardedId;
    int showInterstitialsEveryFixed = 1;  // 0 or less: draw the interval at random
    int showInterstitialsEveryMin = 1;    // inclusive
    int showInterstitialsEveryMax = 1;    // exclusive; equal bounds give the lower one

    std::shared_ptr<AdSdk::BannerView> bannerView;
    std::shared_ptr<AdSdk::InterstitialAd> interstitial;
    std::shared_ptr<AdSdk::RewardedAd> rewarded;  // loaded, never shown here
    int restartsSinceLastShow = 0;
    int nextInterval = 1;
    int interstitialShownCount = 0;
    float LastTimeShown = 0;  // game time of the last show

private:
    void LoadBanner();
    void LoadInterstitial();
    void LoadRewarded();
};

}  // namespace tints::Ads
