// The ad configuration: ads on or off and the ad-unit ids to use. The constructor gives the
// built-in values; the remote configuration file (AdsConfigProvider) may replace them.
#pragma once

#include <string>

#include "ads/AdBuildSettings.h"

namespace tints::Ads {

struct AdsConfig {
    bool adsEnabled = true;
    std::string interstitialId{BuiltInInterstitialId()};
    float interstitialCooldown = 45;  // seconds; carried along, the cooldown in use is AdsDisplay's
    std::string bannerId{BuiltInBannerId()};
    std::string rewardedVideoId{BuiltInRewardedId()};

    bool operator==(const AdsConfig&) const = default;
};

}  // namespace tints::Ads
