// Downloads the remote ad configuration, retrying every 30 s of game time until one
// download succeeds, and announces it through OnConfigReceived.
//
// Deliveries: nothing while only network errors occur; the built-in defaults once, on the
// first HTTP error; the parsed file once, on the first success (the routine ends 30 s
// later). A file that fails to parse is logged and announces nothing, and the fetch stops.
//
// Configuration file: lines in pairs, a key line then a value line, trimmed at both ends
// (so CR LF files read the same). Keys, exactly as written:
//   "Ads enabled"            integer, 1 = ads on, anything else off       every platform
//   "AdsTime"                number, the interstitial cooldown            every platform
//   "Banner", "Interstitial", "Rewarded Video"                            Android only
//   "Banner (iOS)", "Interstitial (iOS)", "Rewarded Video (iOS)"          iOS only
// An id key of another platform still consumes its value line. Any other line is skipped
// on its own, so blank lines and comments are allowed anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/AdsConfig.h"
#include "platform/AdSdk.h"
#include "platform/Component.h"
#include "platform/Http.h"
#include "platform/Routine.h"

namespace tints::Ads {

class AdsConfigProvider final : public Behaviour<AdsConfigProvider> {
public:
    AdsConfigProvider();
    AdsConfigProvider(const AdsConfigProvider& o);

    // The configuration's address as its ASCII bytes (a build setting, see AdSettings.h).
    std::vector<uint8_t> urlEncoded;
    // The platform whose id keys apply: the one we run on ("Android", "iOS", ...).
    std::string platform;
    // Frame loop's thread only.
    AdSdk::Event<const AdsConfig&> OnConfigReceived;
    // Starts with the defaults; every parse writes into it.
    AdsConfig currentConfig;
    // Time-outs of the download (a slow or silent server counts as no answer after them).
    HttpOptions http;

    // Starts the fetch routine on this component.
    void LoadConfig();
    Routine LoadConfigFromServer();
    // Parses into currentConfig and returns it; nullopt (with an error logged) when a key
    // has no value line or a number does not parse.
    std::optional<AdsConfig> ParseServerData(std::string_view serverResponse);

    static std::vector<uint8_t> EncodeUrl(std::string_view url);
    static std::string DecodeUrl(const std::vector<uint8_t>& bytes);

    static constexpr float kRetrySeconds = 30;
    // After answers over the size cap the wait doubles up to this.
    static constexpr float kLongestRetrySeconds = 1800;
};

}  // namespace tints::Ads
