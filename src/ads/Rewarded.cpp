/*
 * Plays rewarded videos and tells one callback whether the reward was earned. Network events just
 * record the outcome in the shared AdHandoff under its lock; the next Update reads it, runs the
 * callback and loads the next video.
 */
#include "ads/Rewarded.h"

#include "ads/AdBuildSettings.h"

namespace tints::Ads {

// Copies the id alone: the new object makes its own handoff and starts without an ad or a
// callback.
Rewarded::Rewarded(const Rewarded& o) : Behaviour<Rewarded>(o), rewardedId(o.rewardedId) {}

void Rewarded::Initialize(std::string id) {
    rewardedId = id.empty() ? std::string(BuiltInRewardedFallbackId()) : std::move(id);
    LoadAd();
}

void Rewarded::LoadAd() {
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network) return;
    rewardedAd = network->CreateRewarded(rewardedId);
    rewardedAd->OnClosed.Subscribe([h = handoff] { AdClosed(*h); });
    rewardedAd->OnFailedToShow.Subscribe([h = handoff](const std::string&) { AdClosed(*h); });
    rewardedAd->OnRewardEarned.Subscribe([h = handoff](const AdSdk::Reward&) { RewardEarned(*h); });
    rewardedAd->LoadAd(AdSdk::AdRequest{});
}

bool Rewarded::Ready() const { return rewardedAd && rewardedAd->IsLoaded(); }

void Rewarded::Show(std::function<void(bool)> callback) {
    if (!Ready()) {
        if (callback) callback(false);
        return;
    }
    adClosedCallback = std::move(callback);
    rewardedAd->Show();
}

void Rewarded::RewardEarned(AdHandoff& h) {
    std::lock_guard<std::mutex> lock(h.justClosedLock);
    // Written without a check, so a reward that follows a close before the next Update still turns
    // the recorded false into true.
    h.adJustClosed = true;
    h.rewarded = true;
}

// A reward that came first is not overwritten.
void Rewarded::AdClosed(AdHandoff& h) {
    std::lock_guard<std::mutex> lock(h.justClosedLock);
    if (h.adJustClosed) return;
    h.adJustClosed = true;
    h.rewarded = false;
}

void Rewarded::Update() {
    std::lock_guard<std::mutex> lock(handoff->justClosedLock);
    if (!handoff->adJustClosed) return;
    std::function<void(bool)> callback = std::move(adClosedCallback);
    adClosedCallback = nullptr;
    if (callback) callback(handoff->rewarded);
    handoff->adJustClosed = false;
    LoadAd();
}

}  // namespace tints::Ads
