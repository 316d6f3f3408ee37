/*
 * Requests a banner, an interstitial and a rewarded video from the installed ad network and shows
 * the interstitial at intervals counted in game-overs. The constructor only fills in ids; InitIDs
 * makes the first requests. OnGameOver decides when a show is due, and ShowInterstitial checks the
 * time gap and then requests a fresh ad. With no network installed, the loaders leave the ad
 * pointers unchanged.
 */
#include "ads/AdMob.h"

#include "ads/AdBuildSettings.h"
#include "platform/Engine.h"
#include "platform/Time.h"

namespace tints::Ads {

AdMob* AdMob::Instance = nullptr;

AdMob::AdMob()
    : BannerId(BuiltInBannerId()), InterstitialId(BuiltInInterstitialId()), RewardedId(BuiltInRewardedId()) {
    Instance = this;
}

AdMob::~AdMob() {
    // A newer object may have taken Instance over, and its pointer must survive this one.
    if (Instance == this) Instance = nullptr;
}

void AdMob::InitIDs(const std::string& bannerId, const std::string& interstId, const std::string& rewardId) {
    if (!bannerId.empty()) BannerId = bannerId;
    if (!interstId.empty()) InterstitialId = interstId;
    if (!rewardId.empty()) RewardedId = rewardId;
    LoadBanner();
    LoadInterstitial();
    LoadRewarded();
}

void AdMob::OnGameOver() {
    restartsSinceLastShow += 1;
    // The zero test keeps the modulo from dividing by zero. With nextInterval 3, two game-overs
    // return here and the third goes on.
    if (nextInterval == 0 || restartsSinceLastShow % nextInterval != 0) return;
    ShowInterstitial();
    // Runs even if ShowInterstitial showed nothing, so the next try comes a whole interval later.
    restartsSinceLastShow = 0;
    nextInterval = showInterstitialsEveryFixed > 0
                       ? showInterstitialsEveryFixed
                       : GameRandom().Range(showInterstitialsEveryMin, showInterstitialsEveryMax);
}

void AdMob::ShowInterstitial() {
    const float now = Time::GameTime();
    // Zero means nothing was shown yet. After a show at 100 s, a call at 130 s returns and keeps
    // the loaded ad; one at 145 s passes.
    if (LastTimeShown > 0 && now - LastTimeShown < kMinSecondsBetween) return;
    if (interstitial && interstitial->IsLoaded()) {
        interstitialShownCount += 1;
        interstitial->Show();
        LastTimeShown = now;
    }
    LoadInterstitial();
}

void AdMob::RemoveBanner() {
    if (!bannerView) return;
    bannerView->Hide();
    bannerView->Destroy();
    bannerView.reset();
}

void AdMob::HideBanner() {
    if (bannerView) bannerView->Hide();
}

void AdMob::ShowBanner() {
    if (bannerView) bannerView->Show();
}

void AdMob::LoadBanner() {
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network) return;
    bannerView = network->CreateBanner(BannerId, AdSdk::AdSize::Banner(), AdSdk::AdPosition::Top);
    bannerView->LoadAd(AdSdk::AdRequest{});
}

void AdMob::LoadInterstitial() {
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network) return;
    interstitial = network->CreateInterstitial(InterstitialId);
    interstitial->LoadAd(AdSdk::AdRequest{});
}

void AdMob::LoadRewarded() {
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network) return;
    rewarded = network->CreateRewarded(RewardedId);
    rewarded->LoadAd(AdSdk::AdRequest{});
}

}  // namespace tints::Ads
