#include "ads/AdBuildSettings.h"

// The build passes these in (see the ad settings block of CMakeLists.txt); the fallbacks
// keep a build made without it on our house network.
#ifndef TINTS_AD_BANNER_ID
#define TINTS_AD_BANNER_ID "house-pub-4815162342000001/1000000001"
#endif
#ifndef TINTS_AD_INTERSTITIAL_ID
#define TINTS_AD_INTERSTITIAL_ID "house-pub-4815162342000001/1000000002"
#endif
#ifndef TINTS_AD_REWARDED_ID
#define TINTS_AD_REWARDED_ID "house-pub-4815162342000001/1000000003"
#endif
#ifndef TINTS_AD_REWARDED_FALLBACK_ID
#define TINTS_AD_REWARDED_FALLBACK_ID "house-pub-4815162342000001/1000000004"
#endif
#ifndef TINTS_ADS_CONFIG_URL
#define TINTS_ADS_CONFIG_URL "ads_config.txt"
#endif
#ifndef TINTS_AD_SERVER
#define TINTS_AD_SERVER ""
#endif
#ifndef TINTS_ADS_SOURCE_ASSETS
#define TINTS_ADS_SOURCE_ASSETS ""
#endif

namespace tints::Ads {

std::string_view BuiltInBannerId() { return TINTS_AD_BANNER_ID; }
std::string_view BuiltInInterstitialId() { return TINTS_AD_INTERSTITIAL_ID; }
std::string_view BuiltInRewardedId() { return TINTS_AD_REWARDED_ID; }
std::string_view BuiltInRewardedFallbackId() { return TINTS_AD_REWARDED_FALLBACK_ID; }
std::string_view BuiltInAdsConfigUrl() { return TINTS_ADS_CONFIG_URL; }
std::string_view BuiltInAdServer() { return TINTS_AD_SERVER; }
std::string_view SourceAssetsDir() { return TINTS_ADS_SOURCE_ASSETS; }

}  // namespace tints::Ads
