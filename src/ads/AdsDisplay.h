// The ad controller: banner, interstitial with its cooldown, rewarded continue.
//
// (Interface agreed with the game core; the ads room fills in the rest.)
#pragma once

#include "platform/Component.h"
#include "platform/Ref.h"

namespace tints::Ads {

class AdsDisplay final : public Behaviour<AdsDisplay> {
public:
    static Ref<AdsDisplay> instance;
    // Process-wide marker of the one-time deletion of the saved level: -1 at start.
    static int DeleteSave;

    float AdsTimer = 45;
    float rewardCount = 0;
    int rewardCall = 0;
};

}  // namespace tints::Ads
