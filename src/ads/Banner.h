// A banner strip at the bottom of the screen, loaded once when first shown.
#pragma once

#include <memory>
#include <string>

#include "platform/AdSdk.h"

namespace tints::Ads {

class Banner {
public:
    // Creates the banner view on the installed ad network (none when there is no network).
    explicit Banner(const std::string& bannerId);

    // The first call loads the view with a fresh request (it shows itself once loaded);
    // later calls do nothing.
    void Show();
    // Hides the view if it was shown; the view is kept, so Show cannot bring it back.
    void Close();

    std::shared_ptr<AdSdk::BannerView> bannerView;
    bool justShown = false;
};

}  // namespace tints::Ads
