// How this run wants its ads: filled by the app from its command line before the game
// scene loads (--no-ads, --ads-config URL, --ad-server URL), read by the ad controller and
// the configuration provider.
//
//   Ads::AdSettings ads;
//   ads.enabled = !options.noAds;
//   ads.configUrl = options.adsConfig;        // empty: the build's default
//   ads.serverIp = options.adServer;          // leave unset for the build's default
//   ads.assetsDir = assetsDir;
//   ads.personPresent = !options.headless;
//   Ads::ApplyAdSettings(ads);                // installs the house ad network
//
// Without ApplyAdSettings no ad network is installed: no ad is ever ready (tests).
#pragma once

#include <optional>
#include <string>

namespace tints::Ads {

struct AdSettings {
    bool enabled = true;  // false: no ad network at all, and no configuration fetch
    // Address of the remote ad configuration. A URL with a scheme is used as it is; a plain
    // path is a local file (relative to the working directory). Empty: the build's default.
    std::string configUrl;
    // Base address of the ad-id server; nullopt keeps the build's default, empty sends no
    // request.
    std::optional<std::string> serverIp;
    // The folder the game's shipped files are in; the build's default configuration is
    // looked up relative to it. Empty: "assets" next to the executable when there is one,
    // else the source tree's assets folder.
    std::string assetsDir;
    // A person can click the ad overlays (window). Headless runs set false: the house ads
    // then act on their own (see HouseAds.h).
    bool personPresent = true;
    // Network answers (the ad configuration) are waited for in the frame that asked,
    // bounded by the request's time-out, so the same flags give the same run whatever the
    // network's speed. Headless and scripted runs set it; a person's window does not wait.
    bool settleFetches = false;
};

// Stores the settings, sets AdsDisplay::serverIp and installs the house ad network (or no
// network when ads are disabled). Call on the frame loop's thread, before the scene loads.
void ApplyAdSettings(const AdSettings& settings);
const AdSettings& CurrentAdSettings();

// The configuration address these settings give, as a URL (file:// for local files).
std::string ConfigUrl(const AdSettings& settings);
// "file://" + the absolute path, with the characters a URL cannot hold escaped.
std::string FileUrl(const std::string& path);

}  // namespace tints::Ads
