// A stand-alone rewarded-video wrapper. The network's reward-earned and closed events are
// handed to the frame update under a lock; the callback learns whether the reward was
// earned, on the frame loop's thread, in the frame update after the events. A reward that
// arrives before that frame update counts even when the close came first. (The ad
// controller does not use it.)
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/AdHandoff.h"
#include "platform/AdSdk.h"
#include "platform/Component.h"

namespace tints::Ads {

class Rewarded final : public Behaviour<Rewarded> {
public:
    Rewarded() = default;
    Rewarded(const Rewarded& o);

    // An empty id takes the build's fallback rewarded unit.
    void Initialize(std::string id);
    bool Ready() const;
    // Shows when loaded; otherwise runs the callback now with false.
    void Show(std::function<void(bool)> callback);
    void LoadAd();
    // The network's events; any thread.
    static void AdClosed(AdHandoff& handoff);
    static void RewardEarned(AdHandoff& handoff);

    std::string rewardedId;
    std::shared_ptr<AdSdk::RewardedAd> rewardedAd;
    std::shared_ptr<AdHandoff> handoff =
        std::make_shared<AdHandoff>();  // adJustClosed, rewarded, justClosedLock
    std::function<void(bool)> adClosedCallback;

protected:
    void Update() override;
};

}  // namespace tints::Ads
