// The ad controller: banner, interstitial with its cooldown, rewarded continue.
//
// One per process: it survives scene loads, and a copy that a reloaded scene brings
// destroys itself at creation. On its first frame it subscribes to the AdsConfigProvider on
// the same object and, once the player's consent is known (privacy/Consent.h), starts the
// configuration fetch; every load asks for non-personalised ads without consent to
// personalised ones, and a changed answer loads the ads again; every configuration it receives
// re-initialises the ads (enabled) or drops them (disabled). Until the first one arrives no
// ad is ready. It also advances the installed ad network's clock once per frame.
//
// Screens call the four static operations; all of them are safe without a controller
// (nothing is ready, a show runs its callback at once).
//
// Threads: the ad network raises its events on a thread of its own. The controller's
// subscriptions only hand them to the frame loop (Engine::Post), so InterstitialClose,
// RewardClose and RewardCloseB, and every callback they run, run on the frame loop's
// thread, at the start of the frame after the event.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ads/AdsConfig.h"
#include "ads/Banner.h"
#include "platform/AdSdk.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Http.h"
#include "platform/Routine.h"

namespace tints::Ads {

using AdCallback = std::function<void()>;

class AdsDisplay final : public Behaviour<AdsDisplay> {
public:
    static Ref<AdsDisplay> instance;
    // Process-wide marker of the one-time deletion of the saved level: -1 at start, set to 1
    // by the game manager after its first check.
    static int DeleteSave;
    static AdCallback closedCallback_Interst;  // run when the shown interstitial closes
    static AdCallback closedCallback_Vid;      // run when the rewarded video grants its reward
    static std::string packageName;            // "qz.morvel.tints"
    static std::string serverIp;               // ad-id server base address; empty: no id request

    // ---- what the screens call
    // A controller exists and its interstitial has loaded.
    static bool InterstitialReady();
    // Restarts the cooldown and shows the interstitial; callback runs once it has closed,
    // or at once when there is nothing to show (never left waiting).
    static void ShowInterstitial(AdCallback callback);
    // A controller exists and its rewarded video has loaded.
    static bool RewardedAdReady();
    // Shows the rewarded video; callback runs when the reward is granted. With no video
    // ready it runs at once (the player continues without one). A video closed without its
    // reward calls Failed2 on the current screen instead.
    static void ShowRewarded(AdCallback callback);

    // ---- scene values and state other rooms read or write
    float AdsTimer = 45;      // interstitial countdown; the game manager subtracts the frame time
    float AdsCountDown = 45;  // the cooldown: a copy of AdsTimer taken at creation
    float rewardCount = 0;    // 0 after a level reset, 1 after a continue (game manager)
    int rewardCall = 0;       // 1 once a reward was granted; 0 after a level reset
    bool DEBUG_MODE = false;  // the id fetch asks for the debug answer

    std::shared_ptr<Banner> banner;
    std::shared_ptr<AdSdk::InterstitialAd> interstitialAd;
    std::shared_ptr<AdSdk::RewardedAd> rewarded;
    std::optional<AdsConfig> configAds;  // the configuration last received

    // ---- configuration and ad objects
    void ConfigReceived(const AdsConfig& config);
    void InitializeAdsViews(const AdsConfig& config);
    void Init_Interstitial();
    void Init_RewardVid();
    // The id fetch for the interval scheduler (AdMob), started at creation.
    Routine Request();
    // A load request as the player's consent allows (non-personalised without it).
    static AdSdk::AdRequest NewRequest();

    // ---- ad events, on the frame loop's thread
    static void InterstitialClose();  // closed, or failed to show
    static void RewardClose();        // reward earned
    static void RewardCloseB();       // video closed, or failed to show

    // A reward-earned event may reach us after the video's close: within this much game
    // time after a close without reward, a late reward still continues the level, and
    // only then does the failed screen follow.
    static constexpr float kLateRewardGraceSeconds = 0.25f;

    // ---- the id fetch's address and answer ("banner:<id>,inter:<id>,reward:<id>")
    struct AdIds {
        std::string banner, inter, reward;
        bool operator==(const AdIds&) const = default;
    };
    static std::string IdRequestUrl(bool debug);
    // Time-outs of the id fetch.
    static HttpOptions idRequestOptions;
    static AdIds ParseIdAnswer(std::string_view answer);

protected:
    void OnCreate() override;
    void OnFirstFrame() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Where the rewarded video shown last stands; decides what its close means.
    enum class VideoShow { None, Playing, Rewarded, ClosedWaitingForReward };
    Routine LateRewardGrace();

    bool AdsOn() const;  // initialised, and the last configuration had ads enabled
    // The configuration fetch, once the player's consent is known.
    Routine StartAfterConsent();
    // The answer on personalised ads changed: the loaded ads are asked for again.
    void ConsentChanged();

    bool sdkReady_ = false;     // the network's initialisation has completed
    bool initPending_ = false;  // asked the network to initialise, completion not yet in
    bool interstitialShowing_ = false;
    VideoShow videoShow_ = VideoShow::None;
    int providerSubscription_ = 0;
    uint32_t consentSeen_ = 0;   // Consent::Revision() last acted on; 0 until known
    bool personalSeen_ = true;
};

}  // namespace tints::Ads
