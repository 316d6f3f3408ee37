// Our own ad network for desktop and headless runs: banner, interstitial and rewarded video
// shown as in-game overlays, for our own games, from our own inventory (every load fills).
//
// The renderer draws what Overlay() describes; the window sends a person's click on the
// overlay's close control to PressClose(). The network runs on frame time (Tick, see
// AdSdk.h) and raises every event and the initialise completion on a thread of its own,
// during the Tick that decides it, so a run at a fixed frame time replays exactly. A build
// without threads (the web) raises them inside Tick on the frame thread, in the same order.
//
// The ads:
//   banner        loads in kLoadSeconds, then shows as a strip until hidden or destroyed
//   interstitial  loads in kLoadSeconds; once shown, closable after kInterstitialCloseDelay
//   rewarded      loads in kLoadSeconds; a video of kRewardedLength s. Watched to the end it
//                 grants its reward (reward-earned, then closed once the viewer closes it);
//                 closed earlier it grants nothing (closed alone)
// Units must be house units: kUnitPrefix, a 16-digit publisher number, '/', a 10-digit unit
// number. Any other id fails to load ("not a house ad unit").
//
// Viewer::Automatic (headless: nobody can click) acts by this rule, so every flow finishes:
//   an interstitial is closed the moment it may be (kInterstitialCloseDelay after it showed);
//   a rewarded video is watched to the end, then closed at once (reward first, then closed).
// Viewer::Person waits for PressClose(): an interstitial accepts it once closable; a
// rewarded video accepts it at any time (before the end it forfeits the reward).
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "platform/AdSdk.h"

namespace tints::AdSdk {

// A game of the house that the network advertises. The network runs inside one of the
// house's games, so its creatives show the others: an ad for the game being played
// would read as broken inventory.
struct HouseCreative {
    enum class Art { Stack, Orbit, Bubbles, Lanes };
    const char* name;     // the game's name
    const char* tagline;  // one line under the name (banner) or on the card
    uint32_t primary;     // 0xRRGGBB: the icon and the call to action
    uint32_t accent;      // 0xRRGGBB: the artwork's second colour
    Art art;              // what its artwork draws
};
// The catalogue, in rotation order: each ad that loads takes the next one.
const std::vector<HouseCreative>& HouseCreatives();

// What is on screen, for the renderer. Filled into the caller's record so a frame that
// draws it allocates nothing once the strings have grown.
struct HouseOverlay {
    enum class Kind { None, Interstitial, Rewarded };

    struct Strip {
        bool visible = false;
        std::string unitId;
        const HouseCreative* creative = nullptr;  // set while visible
    };
    Strip bannerTop, bannerBottom;  // the last created visible banner at each edge

    Kind kind = Kind::None;  // the full-screen ad on screen
    std::string unitId;
    const char* headline = "";  // the ad's text
    const HouseCreative* creative = nullptr;  // the game it advertises, while one is shown
    float elapsed = 0;          // seconds since it came on screen
    float length = 0;           // interstitial: its close delay; rewarded: the video's length
    float progress = 0;         // elapsed / length, 0..1
    float countdown = 0;        // seconds until closable (interstitial) or rewarded (video)
    bool closeAllowed = false;  // PressClose would be accepted now
    bool rewardEarned = false;  // rewarded: watched to the end
};

class HouseAds final : public AdNetwork {
public:
    enum class Viewer { Person, Automatic };

    static constexpr std::string_view kUnitPrefix = "house-pub-";
    static constexpr float kLoadSeconds = 0.5f;
    static constexpr float kInterstitialCloseDelay = 2.0f;
    static constexpr float kRewardedLength = 5.0f;

    explicit HouseAds(Viewer viewer);
    ~HouseAds() override;  // stops the network's thread; ads still held go quiet
    HouseAds(const HouseAds&) = delete;
    HouseAds& operator=(const HouseAds&) = delete;

    void Initialize(std::function<void()> onComplete) override;
    std::shared_ptr<BannerView> CreateBanner(std::string unitId, AdSize size, AdPosition position) override;
    std::shared_ptr<InterstitialAd> CreateInterstitial(std::string unitId) override;
    std::shared_ptr<RewardedAd> CreateRewarded(std::string unitId) override;
    // Advances the clock and waits (at most a second) until the network's thread has raised
    // every event this step decided.
    void Tick(float unscaledSeconds) override;

    Viewer GetViewer() const;
    // Thread-safe snapshot of what is on screen.
    void Overlay(HouseOverlay& out) const;
    bool FullScreenShowing() const;
    // A person's click on the close control. False when the ad on screen cannot be closed
    // yet, or none is showing. Takes effect at the next Tick.
    bool PressClose();

    static bool IsHouseUnitId(std::string_view id);
    // The installed network when it is this one, else null (the window asks).
    static HouseAds* Current();

    struct Core;  // state shared with the ad objects and the thread (HouseAds.cpp)

private:
    // Tick where there is no thread (the web): the events are raised here, on the caller's
    // thread, in the order the thread would raise them.
    void TickInline(float unscaledSeconds);

    std::shared_ptr<Core> core_;
};

}  // namespace tints::AdSdk
