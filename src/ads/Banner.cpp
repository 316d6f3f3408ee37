/*
 * Wraps one banner view of the installed ad network: the constructor creates it, the first Show
 * loads it with a request that follows the player's consent.
 */
#include "ads/Banner.h"

#include "ads/AdsDisplay.h"

namespace tints::Ads {

Banner::Banner(const std::string& bannerId) {
    if (auto network = AdSdk::Installed())
        bannerView = network->CreateBanner(bannerId, AdSdk::AdSize::Banner(), AdSdk::AdPosition::Bottom);
}

void Banner::Show() {
    if (justShown) return;
    if (bannerView) bannerView->LoadAd(AdsDisplay::NewRequest());
    justShown = true;
}

void Banner::Close() {
    if (justShown && bannerView) bannerView->Hide();
}

}  // namespace tints::Ads
