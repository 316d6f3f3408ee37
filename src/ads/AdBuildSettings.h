// Per-build ad settings, chosen when the game is configured (CMake cache variables
// TINTS_AD_BANNER_ID, TINTS_AD_INTERSTITIAL_ID, TINTS_AD_REWARDED_ID,
// TINTS_AD_REWARDED_FALLBACK_ID, TINTS_ADS_CONFIG_URL, TINTS_AD_SERVER).
//
// Ad-unit ids have the ad network's form: its fixed prefix, the publisher's 16-digit account
// number, a slash and a 10-digit unit number ("house-pub-4815162342000001/1000000001").
#pragma once

#include <string_view>

namespace tints::Ads {

std::string_view BuiltInBannerId();
std::string_view BuiltInInterstitialId();
std::string_view BuiltInRewardedId();
// The rewarded unit the stand-alone rewarded wrapper falls back to when given none.
std::string_view BuiltInRewardedFallbackId();
// Where the remote ad configuration lives: a URL, or a path relative to the assets folder
// (the default, "ads_config.txt", is the file shipped in assets/).
std::string_view BuiltInAdsConfigUrl();
// Base address of the ad-id server; empty: no id request.
std::string_view BuiltInAdServer();
// The source tree's assets folder, for builds run from their build folder.
std::string_view SourceAssetsDir();

}  // namespace tints::Ads
