/*
 * Runs an in-process ad network whose banners, interstitials and rewarded ads load after a fixed
 * wait and show one of the built-in creatives. Each concrete ad joins a public ad interface to a
 * HouseUnit, and the units share one Core that holds the clock, the queued events and the ad on
 * screen under a single mutex. Calls on an ad only change state or queue an event. Tick moves the
 * clock, Step decides what is due, and StepAndRaise calls the handlers with the lock released, on
 * the network's thread or inside Tick where there are no threads. Overlay copies out what to draw.
 */
#include "platform/HouseAds.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/Threads.h"

namespace tints::AdSdk {

namespace {

// Frame times summed in floating point land a hair before or after a whole number.
constexpr double kTimeSlack = 1e-6;

constexpr const char* kRewardedHeadline = "Watch to the end to continue";

// The length is checked first, so an empty or longer string fails unless count matches it. Only
// ASCII 0 to 9 pass, whatever the locale.
bool Digits(std::string_view s, size_t count) {
    if (s.size() != count) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The list is built on first use and never changes, so the pointers Overlay hands out into it stay
// valid.
const std::vector<HouseCreative>& HouseCreatives() {
    static const std::vector<HouseCreative> kGames = {
        {"Stack Hop", "Hop the tower to the clouds!", 0xff8a1f, 0x7b5cff, HouseCreative::Art::Stack},
        {"Orbit Drift", "Slingshot round the planets!", 0x2fc4ff, 0xffd93b, HouseCreative::Art::Orbit},
        {"Bubble Bay", "Pop a whole bay of bubbles!", 0x21c98a, 0xff4f9a, HouseCreative::Art::Bubbles},
        {"Glide Lanes", "Switch lanes at full speed!", 0xb04dff, 0x3bffd0, HouseCreative::Art::Lanes},
    };
    return kGames;
}

// One ad of the house network. Its state is guarded by the core's mutex; its events are
// raised only on the network's thread.
struct HouseUnit : std::enable_shared_from_this<HouseUnit> {
    // Shown outlasts the closing of the ad, so showing it again needs another Load. Destroyed is
    // final: Load ignores it and ShowFullScreen answers with a failure event.
    enum class State { Idle, Loading, Loaded, Failed, Shown, Destroyed };

    HouseUnit(std::shared_ptr<HouseAds::Core> c, HouseOverlay::Kind k, std::string unit)
        : core(std::move(c)), kind(k), unitId(std::move(unit)) {}
    virtual ~HouseUnit() = default;

    // The Raise methods run with the core's mutex released, so a handler may call back into any
    // ad. Those with empty bodies are for events that some kinds of ad do not have.
    virtual void RaiseLoaded() = 0;
    virtual void RaiseLoadFailed(const std::string& why) = 0;
    virtual void RaiseClosed() {}
    virtual void RaiseFailedToShow(const std::string&) {}
    virtual void RaiseReward() {}

    void Load();
    bool Loaded() const;
    void ShowFullScreen();
    void DestroyUnit();

    std::shared_ptr<HouseAds::Core> core;
    HouseOverlay::Kind kind;  // None: a banner
    std::string unitId;
    State state = State::Idle;
    double loadStart = 0;
    bool hidden = false;  // banners
    AdPosition position = AdPosition::Bottom;
    size_t creative = 0;  // index into HouseCreatives(), taken at each load
};

struct HouseAds::Core {
    explicit Core(Viewer v) : viewer(v) {}

    mutable std::mutex mutex;
    std::condition_variable wake;  // work for the thread
    std::condition_variable done;  // a tick has been raised
    std::thread thread;
    Viewer viewer;
    double clock = 0;
    // Time handed to Tick but not stepped yet. It adds up while handlers are slow, so no frame
    // time is lost.
    double pendingSeconds = 0;
    size_t nextCreative = 0;  // rotation over HouseCreatives()
    // Ticks asked for so far; finished is the last of them whose events have been raised. There is
    // work whenever requested is the larger.
    uint64_t requested = 0;
    uint64_t finished = 0;
    bool stopping = false;
    std::vector<std::function<void()>> events;  // decided, raised at the next tick
    // Weak, so the network does not keep an ad its owner has dropped. Step removes the expired
    // entries.
    std::vector<std::weak_ptr<HouseUnit>> units;
    // A strong reference, so an ad on screen outlives its owner's reference. The ad holds the core
    // in turn, a cycle that lasts until this is reset.
    std::shared_ptr<HouseUnit> showing;  // the full-screen ad on screen
    double shownAt = 0;
    bool rewardGiven = false;
    // Set by PressClose and used up by the next Step.
    bool closeRequested = false;

    // Under the mutex.
    void Queue(std::function<void()> fn) { events.push_back(std::move(fn)); }
    // A rewarded ad may be closed at any time, at the price of the reward if its length has not
    // passed. An interstitial has to stay up for its delay first.
    bool CloseAllowed() const {
        if (!showing) return false;
        if (showing->kind == HouseOverlay::Kind::Rewarded) return true;
        return clock - shownAt + kTimeSlack >= HouseAds::kInterstitialCloseDelay;
    }
    void Step(double seconds);
    // Under the lock: the steps asked for so far, their events raised with the lock released.
    void StepAndRaise(std::unique_lock<std::mutex>& lock);
    void Run();
    bool raisingInline = false;  // without threads: a handler of ours is running inside Tick
};

// Call under the mutex. It only changes state and queues events; the order of queuing is the order
// in which handlers see them.
void HouseAds::Core::Step(double seconds) {
    clock += seconds;
    for (size_t i = 0; i < units.size();) {
        std::shared_ptr<HouseUnit> unit = units[i].lock();
        if (!unit) {
            // The next entry moves into place i, so i stays as it is. Erasing in place also keeps
            // the order of creation, which settles which banner gets a strip in Overlay.
            units.erase(units.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (unit->state == HouseUnit::State::Loading &&
            clock - unit->loadStart + kTimeSlack >= kLoadSeconds) {
            // The state changes before the event is raised, so a handler for it can show the ad at
            // once.
            unit->state = HouseUnit::State::Loaded;
            Queue([unit] { unit->RaiseLoaded(); });
        }
        ++i;
    }

    if (!showing) return;
    const bool automatic = viewer == Viewer::Automatic;
    std::shared_ptr<HouseUnit> ad = showing;
    bool close = false;
    if (ad->kind == HouseOverlay::Kind::Interstitial) {
        close = CloseAllowed() && (automatic || closeRequested);
    } else {
        // The reward is settled before the close, so when both fall in one step the reward is
        // queued first, and a close pressed just before the end still earns it.
        if (!rewardGiven && clock - shownAt + kTimeSlack >= kRewardedLength) {
            rewardGiven = true;
            Queue([ad] { ad->RaiseReward(); });
        }
        close = (automatic && rewardGiven) || closeRequested;
    }
    closeRequested = false;
    if (close) {
        // Cleared before the closed event goes out, so its handler can show another ad. The local
        // ad keeps this one alive for the event.
        showing.reset();
        Queue([ad] { ad->RaiseClosed(); });
    }
}

void HouseAds::Core::StepAndRaise(std::unique_lock<std::mutex>& lock) {
    // Taken before the lock is released. If requested is 5 here and a handler calls Tick, it
    // becomes 6 while finished ends at 5, so the caller's loop steps once more.
    const uint64_t target = requested;
    Step(pendingSeconds);
    pendingSeconds = 0;
    std::vector<std::function<void()>> raising;
    // Handlers may queue new events while these are being raised. They go into the emptied list
    // and wait for the next step.
    raising.swap(events);
    // The mutex is not recursive, and handlers call Load, Show and the like, which lock it.
    lock.unlock();
    for (auto& fn : raising) {
        // An exception leaving the thread's function would end the process. Caught here, it costs
        // neither the remaining events nor the update of finished.
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("HouseAds: an ad event handler threw: ") + e.what());
        } catch (...) {
            Log::Error("HouseAds: an ad event handler threw");
        }
    }
    raising.clear();  // the last references to closed ads go here, off the lock
    lock.lock();
    // Set only after the handlers have returned, because a waiting Tick takes it as the sign that
    // its events are out.
    finished = target;
}

void HouseAds::Core::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // One pass may serve several ticks: with requested at 7 and finished at 4, a single step
        // covers all the pending time and sets finished to 7.
        wake.wait(lock, [this] { return stopping || requested > finished; });
        if (stopping) return;
        StepAndRaise(lock);
        done.notify_all();
    }
}

// A second call during a load changes nothing. A bad unit id fails through a queued event, not
// inside this call.
void HouseUnit::Load() {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (state == State::Destroyed || state == State::Loading) return;
    auto self = shared_from_this();
    if (!HouseAds::IsHouseUnitId(unitId)) {
        state = State::Failed;
        core->Queue([self] { self->RaiseLoadFailed("not a house ad unit: \"" + self->unitId + "\""); });
        return;
    }
    state = State::Loading;
    // The clock stands at the last step, so the whole of the next step's time counts towards the
    // load.
    loadStart = core->clock;
    // With four creatives, successive loads take 0, 1, 2, 3 and then 0 again. The rotation is
    // shared by all ads, and a load refused above does not advance it.
    creative = core->nextCreative++ % HouseCreatives().size();
}

bool HouseUnit::Loaded() const {
    std::lock_guard<std::mutex> lock(core->mutex);
    return state == State::Loaded;
}

// Puts the ad on screen at once or queues one failure event with the reason. The checks run from
// the ad's own state to the screen, which holds one full-screen ad at a time.
void HouseUnit::ShowFullScreen() {
    std::lock_guard<std::mutex> lock(core->mutex);
    auto self = shared_from_this();
    const char* why = nullptr;
    if (state == State::Destroyed)
        why = "the ad was destroyed";
    else if (state == State::Shown)
        why = "the ad was already shown";
    else if (state != State::Loaded)
        why = "the ad has not loaded";
    else if (core->showing)
        why = "another ad is on screen";
    if (why) {
        std::string reason = why;
        core->Queue([self, reason] { self->RaiseFailedToShow(reason); });
        return;
    }
    state = State::Shown;
    core->showing = self;
    core->shownAt = core->clock;
    core->rewardGiven = false;
    core->closeRequested = false;
}

// An ad on screen leaves it at once, and no closed event is queued for it.
void HouseUnit::DestroyUnit() {
    std::lock_guard<std::mutex> lock(core->mutex);
    state = State::Destroyed;
    if (core->showing.get() == this) core->showing.reset();
}

namespace {

// A banner never becomes the core's showing ad. Overlay finds it among the units by its kind,
// None, once it is loaded and not hidden.
class HouseBanner final : public BannerView, public HouseUnit {
public:
    HouseBanner(std::shared_ptr<HouseAds::Core> core, std::string unit, AdSize size, AdPosition pos)
        : BannerView(unit, size, pos), HouseUnit(std::move(core), HouseOverlay::Kind::None, unit) {
        position = pos;
    }
    void LoadAd(const AdRequest&) override { Load(); }
    void Show() override {
        std::lock_guard<std::mutex> lock(core->mutex);
        hidden = false;
    }
    void Hide() override {
        std::lock_guard<std::mutex> lock(core->mutex);
        // Kept apart from the load state, so a banner hidden while it loads stays hidden once
        // loaded.
        hidden = true;
    }
    void Destroy() override { DestroyUnit(); }
    bool IsLoaded() const override { return Loaded(); }
    void RaiseLoaded() override { OnLoaded.Raise(); }
    void RaiseLoadFailed(const std::string& why) override { OnFailedToLoad.Raise(why); }
};

// Leaves RaiseReward empty, since Step queues rewards only for the rewarded kind.
class HouseInterstitial final : public InterstitialAd, public HouseUnit {
public:
    HouseInterstitial(std::shared_ptr<HouseAds::Core> core, std::string unit)
        : InterstitialAd(unit), HouseUnit(std::move(core), HouseOverlay::Kind::Interstitial, unit) {}
    void LoadAd(const AdRequest&) override { Load(); }
    bool IsLoaded() const override { return Loaded(); }
    void Show() override { ShowFullScreen(); }
    void Destroy() override { DestroyUnit(); }
    void RaiseLoaded() override { OnLoaded.Raise(); }
    void RaiseLoadFailed(const std::string& why) override { OnFailedToLoad.Raise(why); }
    void RaiseClosed() override { OnClosed.Raise(); }
    void RaiseFailedToShow(const std::string& why) override { OnFailedToShow.Raise(why); }
};

class HouseRewarded final : public RewardedAd, public HouseUnit {
public:
    HouseRewarded(std::shared_ptr<HouseAds::Core> core, std::string unit)
        : RewardedAd(unit), HouseUnit(std::move(core), HouseOverlay::Kind::Rewarded, unit) {}
    void LoadAd(const AdRequest&) override { Load(); }
    bool IsLoaded() const override { return Loaded(); }
    void Show() override { ShowFullScreen(); }
    void Destroy() override { DestroyUnit(); }
    void RaiseLoaded() override { OnLoaded.Raise(); }
    void RaiseLoadFailed(const std::string& why) override { OnFailedToLoad.Raise(why); }
    void RaiseClosed() override { OnClosed.Raise(); }
    void RaiseFailedToShow(const std::string& why) override { OnFailedToShow.Raise(why); }
    void RaiseReward() override { OnRewardEarned.Raise(Reward{}); }
};

}  // namespace

HouseAds::HouseAds(Viewer viewer) : core_(std::make_shared<Core>(viewer)) {
    // The thread holds the core too, so a network dropped from one of its own handlers
    // (detached below) never runs on freed state.
    std::shared_ptr<Core> core = core_;
    // Without threads (the web) Tick raises the events itself, in the same order.
    if constexpr (kHaveThreads) core_->thread = std::thread([core] { core->Run(); });
}

HouseAds::~HouseAds() {
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // Set under the lock, so the thread cannot miss it between testing its condition and going
        // to sleep. The lock is released before the join, as the thread needs it to see the flag.
        core_->stopping = true;
        core_->events.clear();  // queued events hold their ads, and the ads hold the core
        core_->showing.reset();
    }
    core_->wake.notify_all();
    core_->done.notify_all();
    if (core_->thread.joinable()) {
        if (core_->thread.get_id() == std::this_thread::get_id())
            core_->thread.detach();  // dropped from one of its own handlers
        else
            core_->thread.join();
    }
}

// The callback runs in the next step, never inside this call. An empty one is ignored.
void HouseAds::Initialize(std::function<void()> onComplete) {
    if (!onComplete) return;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->Queue(std::move(onComplete));
}

std::shared_ptr<BannerView> HouseAds::CreateBanner(std::string unitId, AdSize size, AdPosition position) {
    auto ad = std::make_shared<HouseBanner>(core_, std::move(unitId), size, position);
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->units.push_back(ad);
    return ad;
}

std::shared_ptr<InterstitialAd> HouseAds::CreateInterstitial(std::string unitId) {
    auto ad = std::make_shared<HouseInterstitial>(core_, std::move(unitId));
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->units.push_back(ad);
    return ad;
}

std::shared_ptr<RewardedAd> HouseAds::CreateRewarded(std::string unitId) {
    auto ad = std::make_shared<HouseRewarded>(core_, std::move(unitId));
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->units.push_back(ad);
    return ad;
}

void HouseAds::Tick(float unscaledSeconds) {
    if (!core_->thread.joinable()) {
        TickInline(unscaledSeconds);
        return;
    }
    std::unique_lock<std::mutex> lock(core_->mutex);
    if (core_->stopping) return;
    // A zero, negative or non-finite time adds nothing, but the tick is still counted, so queued
    // events go out even in a frame without time.
    if (std::isfinite(unscaledSeconds) && unscaledSeconds > 0) core_->pendingSeconds += unscaledSeconds;
    const uint64_t mine = ++core_->requested;
    core_->wake.notify_one();
    // From one of our own handlers the step waits for the next Tick instead.
    if (core_->thread.get_id() == std::this_thread::get_id()) return;
    // Waiting keeps handlers within the frame that caused them. The limit lets the frame go on
    // when a handler takes longer; its step then finishes on the thread by itself.
    core_->done.wait_for(lock, std::chrono::seconds(1),
                         [&] { return core_->finished >= mine || core_->stopping; });
}

void HouseAds::TickInline(float unscaledSeconds) {
    const std::shared_ptr<Core> core = core_;  // a handler may drop the network
    std::unique_lock<std::mutex> lock(core->mutex);
    if (core->stopping) return;
    if (std::isfinite(unscaledSeconds) && unscaledSeconds > 0) core->pendingSeconds += unscaledSeconds;
    ++core->requested;
    // From one of our own handlers the step runs once the one raising now has finished,
    // as it does on the thread.
    if (core->raisingInline) return;
    // A nested Tick returns above after adding its time and count, and this loop then runs its
    // step, so handlers never nest. A handler that drops the network sets stopping, which ends the
    // loop.
    core->raisingInline = true;
    while (core->requested > core->finished && !core->stopping) core->StepAndRaise(lock);
    core->raisingInline = false;
}

// Needs no lock: viewer is set when the core is made and not written afterwards.
HouseAds::Viewer HouseAds::GetViewer() const { return core_->viewer; }

// Fills out with a snapshot taken under the lock. A strip that is not visible keeps its old id and
// creative, so read visible first.
void HouseAds::Overlay(HouseOverlay& out) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    out.bannerTop.visible = false;
    out.bannerBottom.visible = false;
    for (const auto& weak : core_->units) {
        std::shared_ptr<HouseUnit> unit = weak.lock();
        if (!unit || unit->kind != HouseOverlay::Kind::None) continue;
        if (unit->state != HouseUnit::State::Loaded || unit->hidden) continue;
        // Every position but Top goes to the bottom strip. If two visible banners want the same
        // strip, the one created later wins.
        HouseOverlay::Strip& strip = unit->position == AdPosition::Top ? out.bannerTop : out.bannerBottom;
        strip.visible = true;
        strip.unitId = unit->unitId;
        strip.creative = &HouseCreatives()[unit->creative];
    }
    const std::shared_ptr<HouseUnit>& ad = core_->showing;
    if (!ad) {
        out.kind = HouseOverlay::Kind::None;
        out.unitId.clear();
        out.headline = "";
        out.creative = nullptr;
        out.elapsed = out.length = out.progress = out.countdown = 0;
        out.closeAllowed = out.rewardEarned = false;
        return;
    }
    const bool rewarded = ad->kind == HouseOverlay::Kind::Rewarded;
    out.kind = ad->kind;
    out.unitId = ad->unitId;
    out.creative = &HouseCreatives()[ad->creative];
    out.headline = rewarded ? kRewardedHeadline : out.creative->tagline;
    out.elapsed = static_cast<float>(core_->clock - core_->shownAt);
    out.length = rewarded ? kRewardedLength : kInterstitialCloseDelay;
    // With 2 seconds gone of a length of 8, progress is 0.25 and countdown 6. From 8 on they stay
    // at 1 and 0, and a length of zero never reaches the division.
    out.progress = out.elapsed >= out.length ? 1.0f : out.elapsed / out.length;
    out.countdown = out.elapsed >= out.length ? 0.0f : out.length - out.elapsed;
    out.closeAllowed = core_->CloseAllowed();
    out.rewardEarned = rewarded && core_->rewardGiven;
}

bool HouseAds::FullScreenShowing() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->showing != nullptr;
}

// Returns whether the press was accepted. The ad stays on screen until the next Step, which closes
// it and queues the closed event.
bool HouseAds::PressClose() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->CloseAllowed()) return false;
    core_->closeRequested = true;
    return true;
}

bool HouseAds::IsHouseUnitId(std::string_view id) {
    // substr shortens its count to what is there, so an id shorter than the prefix just compares
    // unequal.
    if (id.substr(0, kUnitPrefix.size()) != kUnitPrefix) return false;
    id.remove_prefix(kUnitPrefix.size());
    const size_t slash = id.find('/');
    if (slash == std::string_view::npos) return false;
    // Exactly 16 digits, a slash and 10 digits must follow the prefix. A second slash falls into
    // the last part and fails as a non-digit.
    return Digits(id.substr(0, slash), 16) && Digits(id.substr(slash + 1), 10);
}

// Null when nothing is installed or the installed network is of another type. The pointer gives
// the caller no ownership.
HouseAds* HouseAds::Current() { return dynamic_cast<HouseAds*>(Installed().get()); }

}  // namespace tints::AdSdk
