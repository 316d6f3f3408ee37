/*
 * Takes one interstitial at a time through load, show and reload. The network's closed and
 * failed-to-show events set a flag in the shared AdHandoff under its lock; the next Update sees
 * the flag, runs the waiting callback and loads a new ad. Initialize comes first, since it sets
 * the id that the load uses.
 */
#include "ads/Interstitial.h"

#include "platform/Time.h"

namespace tints::Ads {

Interstitial::Interstitial(const Interstitial& o)
    : Behaviour<Interstitial>(o),
      interstitialId(o.interstitialId),
      cooldownBetweenInterstitial(o.cooldownBetweenInterstitial) {}

void Interstitial::Initialize(float cooldown, std::string id) {
    cooldownBetweenInterstitial = cooldown;
    interstitialId = std::move(id);
    LoadInterstitial();
}

void Interstitial::LoadInterstitial() {
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network) return;
    interstitial = network->CreateInterstitial(interstitialId);
    // The handlers share ownership of the handoff and do not hold this object, so a late event
    // still writes to live memory.
    interstitial->OnClosed.Subscribe([h = handoff] { AdClosed(*h); });
    // One that never came on screen closes too, so a waiting callback still runs.
    interstitial->OnFailedToShow.Subscribe([h = handoff](const std::string&) { AdClosed(*h); });
    interstitial->LoadAd(AdSdk::AdRequest{});
}

bool Interstitial::Ready() const {
    // The comparison is strict: with a cooldown of 30 and a last show at 100, time 130 is still
    // too early.
    return cooldownBetweenInterstitial < Time::GameTime() - lastInterstitialTime && interstitial &&
           interstitial->IsLoaded();
}

void Interstitial::Show(std::function<void()> callback) {
    if (!Ready()) {
        if (callback) callback();
        return;
    }
    interstitialClosedCallback = std::move(callback);
    interstitial->Show();
    lastInterstitialTime = Time::GameTime();
}

void Interstitial::AdClosed(AdHandoff& h) {
    std::lock_guard<std::mutex> lock(h.justClosedLock);
    h.adJustClosed = true;
}

void Interstitial::Update() {
    // Held from the check to the reload; an exception leaves through the guard, unlocked.
    std::lock_guard<std::mutex> lock(handoff->justClosedLock);
    if (!handoff->adJustClosed) return;
    std::function<void()> callback = std::move(interstitialClosedCallback);
    interstitialClosedCallback = nullptr;
    if (callback) callback();
    handoff->adJustClosed = false;
    LoadInterstitial();
}

}  // namespace tints::Ads
