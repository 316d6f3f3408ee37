// A stand-alone interstitial wrapper with its own cooldown. The network's closed event is
// handed to the frame update under a lock, so the callback always runs on the frame loop's
// thread, in the frame update after the close. (The ad controller does not use it.)
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/AdHandoff.h"
#include "platform/AdSdk.h"
#include "platform/Component.h"

namespace tints::Ads {

class Interstitial final : public Behaviour<Interstitial> {
public:
    Interstitial() = default;
    // A copy takes the scene values and a lock of its own, never the original's ad.
    Interstitial(const Interstitial& o);

    void Initialize(float cooldown, std::string id);
    // The cooldown has passed since the last show, and the ad has loaded.
    bool Ready() const;
    // Shows when Ready (the callback runs after the close); otherwise runs the callback now.
    void Show(std::function<void()> callback);
    void LoadInterstitial();
    // The network's closed event; any thread.
    static void AdClosed(AdHandoff& handoff);

    std::string interstitialId;
    std::shared_ptr<AdSdk::InterstitialAd> interstitial;
    std::shared_ptr<AdHandoff> handoff = std::make_shared<AdHandoff>();  // adJustClosed, justClosedLock
    float cooldownBetweenInterstitial = 0;
    float lastInterstitialTime = 0;
    std::function<void()> interstitialClosedCallback;

protected:
    void Update() override;
};

}  // namespace tints::Ads
