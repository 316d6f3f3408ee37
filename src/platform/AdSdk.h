// The ad SDK: what the game asks of an ad network, and the network it talks to.
//
//   AdSdk::Install(std::make_shared<HouseAds>(HouseAds::Viewer::Person));   // the app, once
//   auto net = AdSdk::Installed();                      // null: no ads at all (--no-ads, tests)
//   net->Initialize([] { ... });                        // completion, raised on the network's thread
//   auto ad = net->CreateInterstitial(unitId);
//   ad->OnClosed.Subscribe([] { engine.Post(...); });   // subscribe before LoadAd
//   ad->LoadAd(AdRequest{});  ...  if (ad->IsLoaded()) ad->Show();
//
// Threads. Operations (create, load, show, hide, destroy, is-loaded) are called on the frame
// loop's thread. Events and the initialise completion may be raised on ANOTHER thread, the
// network's own: a handler must not touch the scene; it hands its work to the frame loop
// (Engine::Post) or flips flags under a lock. Event is safe to subscribe, unsubscribe and
// raise from any thread; a handler may unsubscribe or subscribe itself.
//
// Clock. A network whose ads take time (loading, a countdown, a video) runs on frame time:
// whoever owns the ads advances it once per frame with Tick (the ad controller does), so
// headless runs at a fixed frame time see every ad open and close on the same frame each
// run. Unscaled time: a paused game does not freeze an ad that is on screen.
//
// Ad objects are shared: dropping the last reference to one is allowed at any time (a
// shown ad stays on screen until it closes); Destroy takes it off screen at once, silently.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tints::AdSdk {

// A notification with any number of handlers, raised on whatever thread raises it.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Returns an id for Unsubscribe; ids are never reused. An empty handler is ignored (id 0).
    int Subscribe(Handler h) {
        if (!h) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        handlers_.emplace_back(++lastId_, std::move(h));
        return lastId_;
    }
    void Unsubscribe(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->first == id) {
                handlers_.erase(it);
                return;
            }
        }
    }
    // Handlers run in subscription order, outside the lock, on the calling thread.
    void Raise(Args... args) const {
        std::vector<std::pair<int, Handler>> copy;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            copy = handlers_;
        }
        for (auto& entry : copy) entry.second(args...);
    }
    int SubscriberCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(handlers_.size());
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Handler>> handlers_;
    int lastId_ = 0;
};

enum class AdPosition { Top, Bottom };

// Size in density-independent points; Banner() is the standard 320 x 50 strip.
struct AdSize {
    int width = 320;
    int height = 50;
    static AdSize Banner() { return {320, 50}; }
};

// What a load asks for. Every load is made with a fresh request. Without the player's
// consent to personalised ads it says so, and the network serves only ads that are not
// chosen from what it knows about the player.
struct AdRequest {
    bool nonPersonalizedAds = false;
};

// What a rewarded video grants when watched to the end.
struct Reward {
    std::string type = "continue";
    double amount = 1;
};

class BannerView {
public:
    virtual ~BannerView() = default;
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    // The view shows itself once its ad has loaded, unless it was hidden.
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
    virtual bool IsLoaded() const = 0;

    const std::string& AdUnitId() const { return unitId_; }
    AdSize Size() const { return size_; }
    AdPosition Position() const { return position_; }

    Event<> OnLoaded;
    Event<std::string> OnFailedToLoad;  // the reason, for logs

protected:
    BannerView(std::string unitId, AdSize size, AdPosition position)
        : unitId_(std::move(unitId)), size_(size), position_(position) {}

private:
    std::string unitId_;
    AdSize size_;
    AdPosition position_;
};

// A full-screen ad between two moments of play.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    virtual void LoadAd(const AdRequest& request) = 0;
    // Loaded and not yet shown: an ad shows once, then a new one is loaded.
    virtual bool IsLoaded() const = 0;
    // Not loaded, or another full-screen ad on screen: OnFailedToShow instead.
    virtual void Show() = 0;
    virtual void Destroy() = 0;

    const std::string& AdUnitId() const { return unitId_; }

    Event<> OnLoaded;
    Event<std::string> OnFailedToLoad;
    Event<> OnClosed;                   // once, after the ad was dismissed
    Event<std::string> OnFailedToShow;  // instead of OnClosed when it never came on screen

protected:
    explicit InterstitialAd(std::string unitId) : unitId_(std::move(unitId)) {}

private:
    std::string unitId_;
};

// A video that grants a reward when watched to the end.
class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    RewardedAd(const RewardedAd&) = delete;
    RewardedAd& operator=(const RewardedAd&) = delete;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;

    const std::string& AdUnitId() const { return unitId_; }

    Event<> OnLoaded;
    Event<std::string> OnFailedToLoad;
    Event<Reward> OnRewardEarned;       // before OnClosed, when watched far enough
    Event<> OnClosed;                   // once, after the video was dismissed (reward or not)
    Event<std::string> OnFailedToShow;  // instead of OnClosed

protected:
    explicit RewardedAd(std::string unitId) : unitId_(std::move(unitId)) {}

private:
    std::string unitId_;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    // Ads may be created before the completion; they load once it has come.
    virtual void Initialize(std::function<void()> onComplete) = 0;
    virtual std::shared_ptr<BannerView> CreateBanner(std::string unitId, AdSize size,
                                                     AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> CreateInterstitial(std::string unitId) = 0;
    virtual std::shared_ptr<RewardedAd> CreateRewarded(std::string unitId) = 0;
    // Advances the network's clock by one frame (see the top of this file).
    virtual void Tick(float unscaledSeconds) { (void)unscaledSeconds; }
};

// The network the game uses; null (the start) means no ads. Set it before the game scene
// loads, on the frame loop's thread.
void Install(std::shared_ptr<AdNetwork> network);
std::shared_ptr<AdNetwork> Installed();

}  // namespace tints::AdSdk
