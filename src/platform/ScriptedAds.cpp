/*
 * Simulates an ad network in memory, with loads, shows and closings driven by calls and settable
 * flags. Banner, interstitial and rewarded ads pass their loads through shared helpers that change
 * the state under the ad's mutex and return whether a load event is due; the event is raised once
 * the lock is released. A load told to wait stays pending until FinishLoad ends it, directly or
 * through CompleteLoads. The network object keeps a shared pointer to each ad it hands out, so a
 * script can find the ad later and drive it.
 */
#include "platform/ScriptedAds.h"

namespace tints::AdSdk {

namespace {

// The load step the three kinds share: true when the load finished at once with `filled`.
bool StartLoad(std::mutex& m, ScriptedState& s, const AdRequest& request, bool wait, bool fill, bool& filled) {
    std::lock_guard<std::mutex> lock(m);
    // Counted and remembered even for a destroyed ad, which then gets no load event.
    s.loadCalls += 1;
    s.lastRequest = request;
    if (s.destroyed) return false;
    if (wait) {
        // `loaded` keeps its old value while the load waits. Pending is a flag, not a count: two
        // waiting LoadAd calls are answered by one FinishLoad, with one event.
        s.loadPending = true;
        return false;
    }
    s.loaded = fill;
    filled = fill;
    return true;
}

// True only while a load is pending on an ad not destroyed, so a second FinishLoad, or one after
// Destroy, raises nothing.
bool EndLoad(std::mutex& m, ScriptedState& s, bool filled) {
    std::lock_guard<std::mutex> lock(m);
    if (!s.loadPending || s.destroyed) return false;
    s.loadPending = false;
    s.loaded = filled;
    return true;
}

// Show of a full-screen ad: true when it came on screen.
bool StartShow(std::mutex& m, ScriptedState& s, bool fails, std::string& why) {
    std::lock_guard<std::mutex> lock(m);
    s.showCalls += 1;
    // The order picks the reason when several apply. Destroy also clears `loaded`, so testing that
    // first would report a destroyed ad as "not loaded".
    if (fails)
        why = "scripted failure";
    else if (s.destroyed)
        why = "destroyed";
    else if (!s.loaded)
        why = "not loaded";
    // Relies on `why` arriving empty; both callers pass a fresh string.
    if (!why.empty()) return false;
    // One load pays for one show: a second Show without a new filled load fails as "not loaded".
    s.loaded = false;
    s.showing = true;
    return true;
}

// Call with the ad's mutex released: a handler may call LoadAd or IsLoaded on the same ad, and
// std::mutex must not be locked twice by one thread.
template <class Ad>
void RaiseLoad(Ad& ad, bool filled) {
    if (filled)
        ad.OnLoaded.Raise();
    else
        ad.OnFailedToLoad.Raise("no fill");
}

}  // namespace

// ---------------------------------------------------------------- banner

void ScriptedBanner::LoadAd(const AdRequest& request) {
    bool filled = false;
    if (StartLoad(mutex_, s_, request, loadsWait, fill, filled)) RaiseLoad(*this, filled);
}
void ScriptedBanner::FinishLoad(bool filled) {
    if (EndLoad(mutex_, s_, filled)) RaiseLoad(*this, filled);
}
// Needs no loaded ad and raises no event. A Show made before the load ends is remembered, and the
// banner turns Visible when the fill arrives.
void ScriptedBanner::Show() {
    std::lock_guard<std::mutex> lock(mutex_);
    s_.hidden = false;
    s_.shownOnce = true;
}
void ScriptedBanner::Hide() {
    std::lock_guard<std::mutex> lock(mutex_);
    s_.hidden = true;
}
// Final, since nothing here clears `destroyed`. A load still pending can no longer finish.
void ScriptedBanner::Destroy() {
    std::lock_guard<std::mutex> lock(mutex_);
    s_.destroyed = true;
    s_.loaded = false;
}
bool ScriptedBanner::IsLoaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return s_.loaded;
}
bool ScriptedBanner::Visible() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return s_.loaded && !s_.hidden && !s_.destroyed;
}
// A copy taken under the lock, so its fields belong to the same moment.
ScriptedState ScriptedBanner::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return s_;
}

// ---------------------------------------------------------------- interstitial

void ScriptedInterstitial::LoadAd(const AdRequest& request) {
    bool filled = false;
    if (StartLoad(mutex_, s_, request, loadsWait, fill, filled)) RaiseLoad(*this, filled);
}
void ScriptedInterstitial::FinishLoad(bool filled) {
    if (EndLoad(mutex_, s_, filled)) RaiseLoad(*this, filled);
}
bool ScriptedInterstitial::IsLoaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return s_.loaded;
}
void ScriptedInterstitial::Show() {
    std::string why;
    // Success raises nothing; the ad then counts as showing until Close, FailToShow or Destroy.
    if (!StartShow(mutex_, s_, showFails, why)) OnFailedToShow.Raise(why);
}
// Takes the ad off screen without raising OnClosed.
void ScriptedInterstitial::Destroy() {
    std::lock_guard<std::mutex> lock(mutex_);
    s_.destroyed = true;
    s_.loaded = false;
    s_.showing = false;
}
ScriptedState ScriptedInterstitial::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return s_;
}
void ScriptedInterstitial::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s_.showing = false;
    }
    OnClosed.Raise();
}
// Fails an ad after Show has already succeeded. That Show used up the load, so another try needs a
// new LoadAd.
void ScriptedInterstitial::FailToShow(std::string why) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s_.showing = false;
    }
    OnFailedToShow.Raise(why);
}

// ---------------------------------------------------------------- rewarded

void ScriptedRewarded::LoadAd(const AdRequest& request) {
    bool filled = false;
    if (StartLoad(mutex_, s_, request, loadsWait, fill, filled)) RaiseLoad(*this, filled);
}
void ScriptedRewarded::FinishLoad(bool filled) {
    if (EndLoad(mutex_, s_, filled)) RaiseLoad(*this, filled);
}
bool ScriptedRewarded::IsLoaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return s_.loaded;
}
void ScriptedRewarded::Show() {
    std::string why;
    if (!StartShow(mutex_, s_, showFails, why)) OnFailedToShow.Raise(why);
}
void ScriptedRewarded::Destroy() {
    std::lock_guard<std::mutex> lock(mutex_);
    s_.destroyed = true;
    s_.loaded = false;
    s_.showing = false;
}
ScriptedState ScriptedRewarded::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return s_;
}
// Changes no state, so the script chooses whether the reward comes before or after Close.
void ScriptedRewarded::EarnReward() { OnRewardEarned.Raise(Reward{}); }
void ScriptedRewarded::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s_.showing = false;
    }
    OnClosed.Raise();
}
void ScriptedRewarded::FailToShow(std::string why) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s_.showing = false;
    }
    OnFailedToShow.Raise(why);
}

// ---------------------------------------------------------------- network

void ScriptedAds::Initialize(std::function<void()> onComplete) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        initializeCalls_ += 1;
        if (initializeWaits) {
            // An empty callback is counted above but not queued, as calling an empty std::function
            // throws.
            if (onComplete) pendingInit_.push_back(std::move(onComplete));
            return;
        }
    }
    if (onComplete) onComplete();
}

void ScriptedAds::CompleteInitialization() {
    std::vector<std::function<void()>> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping the list out lets the callbacks run unlocked and once each. One that calls
        // Initialize again while it waits joins the new list, for the next CompleteInitialization.
        done.swap(pendingInit_);
    }
    for (auto& fn : done) fn();
}

// Copied once at creation: changing the network's flags later affects only ads made afterwards,
// while existing ads keep their own.
template <class T>
static void CopyPolicies(T& ad, const ScriptedAds& net) {
    ad.fill = net.fill;
    ad.loadsWait = net.loadsWait;
}

std::shared_ptr<BannerView> ScriptedAds::CreateBanner(std::string unitId, AdSize size, AdPosition position) {
    auto ad = std::make_shared<ScriptedBanner>(std::move(unitId), size, position);
    CopyPolicies(*ad, *this);
    std::lock_guard<std::mutex> lock(mutex_);
    banners_.push_back(ad);
    return ad;
}

std::shared_ptr<InterstitialAd> ScriptedAds::CreateInterstitial(std::string unitId) {
    auto ad = std::make_shared<ScriptedInterstitial>(std::move(unitId));
    CopyPolicies(*ad, *this);
    // Set here and not in CopyPolicies, which also serves banners, whose Show cannot fail.
    ad->showFails = showFails;
    std::lock_guard<std::mutex> lock(mutex_);
    interstitials_.push_back(ad);
    return ad;
}

std::shared_ptr<RewardedAd> ScriptedAds::CreateRewarded(std::string unitId) {
    auto ad = std::make_shared<ScriptedRewarded>(std::move(unitId));
    CopyPolicies(*ad, *this);
    ad->showFails = showFails;
    std::lock_guard<std::mutex> lock(mutex_);
    rewardeds_.push_back(ad);
    return ad;
}

// Each loop walks a copy of its list, so a load handler may create ads without disturbing it. A
// banner made by a banner's handler is not finished in this call, but an interstitial made there
// is, if its load is pending, because that list is copied later.
void ScriptedAds::CompleteLoads(bool filled) {
    for (auto& ad : Banners()) ad->FinishLoad(filled);
    for (auto& ad : Interstitials()) ad->FinishLoad(filled);
    for (auto& ad : Rewardeds()) ad->FinishLoad(filled);
}

int ScriptedAds::InitializeCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initializeCalls_;
}
std::vector<std::shared_ptr<ScriptedBanner>> ScriptedAds::Banners() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return banners_;
}
std::vector<std::shared_ptr<ScriptedInterstitial>> ScriptedAds::Interstitials() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interstitials_;
}
std::vector<std::shared_ptr<ScriptedRewarded>> ScriptedAds::Rewardeds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rewardeds_;
}
// The most recently created banner, or null before the first; destroyed ones stay in the list.
std::shared_ptr<ScriptedBanner> ScriptedAds::LastBanner() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return banners_.empty() ? nullptr : banners_.back();
}
std::shared_ptr<ScriptedInterstitial> ScriptedAds::LastInterstitial() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interstitials_.empty() ? nullptr : interstitials_.back();
}
std::shared_ptr<ScriptedRewarded> ScriptedAds::LastRewarded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rewardeds_.empty() ? nullptr : rewardeds_.back();
}

}  // namespace tints::AdSdk
