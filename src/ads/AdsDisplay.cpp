#include "ads/AdsDisplay.h"

#include <utility>

#include "ads/AdMob.h"
#include "ads/AdSettings.h"
#include "ads/AdsConfigProvider.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "privacy/Consent.h"
#include "screens/UI_Objs.h"

namespace tints::Ads {

Ref<AdsDisplay> AdsDisplay::instance;
int AdsDisplay::DeleteSave = -1;
AdCallback AdsDisplay::closedCallback_Interst;
AdCallback AdsDisplay::closedCallback_Vid;
std::string AdsDisplay::packageName = "qz.morvel.tints";
std::string AdsDisplay::serverIp{BuiltInAdServer()};
HttpOptions AdsDisplay::idRequestOptions;

namespace {

// Ad events come on the network's thread: from there only this hand-over to the frame
// loop is allowed, never a touch of the scene.
void OnFrameLoop(std::function<void()> fn) {
    if (Engine::Exists()) Engine::Current().Post(std::move(fn));
}

}  // namespace

AdSdk::AdRequest AdsDisplay::NewRequest() {
    AdSdk::AdRequest request;
    request.nonPersonalizedAds = !Consent::PersonalisedAds();
    return request;
}

namespace {

}  // namespace

// ---------------------------------------------------------------- lifecycle

void AdsDisplay::OnCreate() {
    StartRoutine(Request());
    AdsCountDown = AdsTimer;
    if (instance) {
        GameObject::Destroy(&Object());
        return;
    }
    instance = this;
    Engine::Current().KeepAcrossLoads(&Object());
}

void AdsDisplay::OnFirstFrame() {
    if (instance.Get() != this) return;  // a copy that is going away
    if (!CurrentAdSettings().enabled) return;
    auto* provider = GetComponent<AdsConfigProvider>();
    if (!provider) {
        Log::Warning("AdsDisplay: no AdsConfigProvider on its object, so ads stay off");
        return;
    }
    Ref<AdsDisplay> self = this;
    providerSubscription_ = provider->OnConfigReceived.Subscribe([self](const AdsConfig& config) {
        if (AdsDisplay* d = self.Get()) d->ConfigReceived(config);
    });
    StartRoutine(StartAfterConsent());
}

Routine AdsDisplay::StartAfterConsent() {
    // Not even the configuration is fetched before the player has answered.
    co_await Until{[] { return Consent::Known(); }};
    consentSeen_ = Consent::Revision();
    personalSeen_ = Consent::PersonalisedAds();
    if (!personalSeen_) Log::Info("Ads: personalised ads off, requests ask for non-personalised ads");
    if (auto* provider = GetComponent<AdsConfigProvider>()) StartRoutine(provider->LoadConfigFromServer());
}

void AdsDisplay::Update() {
    if (instance.Get() != this) return;  // the network's clock moves once per frame
    if (consentSeen_ != 0 && consentSeen_ != Consent::Revision()) ConsentChanged();
    if (std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed())
        network->Tick(Time::UnscaledDeltaTime());
}

void AdsDisplay::OnDestroy() {
    if (providerSubscription_ == 0) return;
    if (auto* provider = GetComponent<AdsConfigProvider>())
        provider->OnConfigReceived.Unsubscribe(providerSubscription_);
    providerSubscription_ = 0;
}

void AdsDisplay::ConsentChanged() {
    const bool wasPersonal = personalSeen_;
    consentSeen_ = Consent::Revision();
    personalSeen_ = Consent::PersonalisedAds();
    if (personalSeen_ == wasPersonal) return;
    Log::Info(personalSeen_ ? "Ads: personalised ads on" : "Ads: personalised ads off, requests ask for non-personalised ads");
    // Ads loaded under the old answer go; new ones are asked for under the new one. Not
    // while one is on screen: its close loads the next one anyway.
    if (AdsOn() && !interstitialShowing_ && videoShow_ == VideoShow::None) InitializeAdsViews(*configAds);
}

bool AdsDisplay::AdsOn() const { return sdkReady_ && configAds && configAds->adsEnabled; }

// ---------------------------------------------------------------- configuration

void AdsDisplay::ConfigReceived(const AdsConfig& config) {
    configAds = config;
    if (!config.adsEnabled) {
        if (banner) banner->Close();
        banner.reset();
        interstitialAd.reset();
        rewarded.reset();
        return;
    }
    if (banner) {
        InitializeAdsViews(config);
        return;
    }
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network || initPending_) return;  // no network this run / the completion reads configAds
    initPending_ = true;
    Ref<AdsDisplay> self = this;
    network->Initialize([self] {
        OnFrameLoop([self] {
            AdsDisplay* d = self.Get();
            if (!d) return;
            d->initPending_ = false;
            d->sdkReady_ = true;
            // The configuration may have changed while the network started.
            if (d->configAds && d->configAds->adsEnabled) d->InitializeAdsViews(*d->configAds);
        });
    });
}

void AdsDisplay::InitializeAdsViews(const AdsConfig& config) {
    if (banner) banner->Close();
    banner = std::make_shared<Banner>(config.bannerId);
    banner->Show();
    if (GameObject* strip = Engine::Current().Find("BANNER(Clone)")) Engine::Current().KeepAcrossLoads(strip);
    Init_Interstitial();
    Init_RewardVid();
}

void AdsDisplay::Init_Interstitial() {
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network || !configAds) return;
    interstitialAd = network->CreateInterstitial(configAds->interstitialId);
    interstitialAd->OnClosed.Subscribe([] { OnFrameLoop(&AdsDisplay::InterstitialClose); });
    // Not showing must still close: the screens wait for the callback.
    interstitialAd->OnFailedToShow.Subscribe(
        [](const std::string&) { OnFrameLoop(&AdsDisplay::InterstitialClose); });
    interstitialAd->LoadAd(NewRequest());
}

void AdsDisplay::Init_RewardVid() {
    std::shared_ptr<AdSdk::AdNetwork> network = AdSdk::Installed();
    if (!network || !configAds) return;
    rewarded = network->CreateRewarded(configAds->rewardedVideoId);
    rewarded->OnClosed.Subscribe([] { OnFrameLoop(&AdsDisplay::RewardCloseB); });
    rewarded->OnFailedToShow.Subscribe([](const std::string&) { OnFrameLoop(&AdsDisplay::RewardCloseB); });
    rewarded->OnRewardEarned.Subscribe([](const AdSdk::Reward&) { OnFrameLoop(&AdsDisplay::RewardClose); });
    rewarded->LoadAd(NewRequest());
}

// ---------------------------------------------------------------- what the screens call

bool AdsDisplay::InterstitialReady() {
    AdsDisplay* d = instance.Get();
    return d && d->interstitialAd && d->interstitialAd->IsLoaded();
}

void AdsDisplay::ShowInterstitial(AdCallback callback) {
    AdsDisplay* d = instance.Get();
    if (!d) {
        if (callback) callback();
        return;
    }
    d->AdsTimer = d->AdsCountDown;
    closedCallback_Interst = callback;
    if (d->interstitialAd && d->interstitialAd->IsLoaded()) {
        d->interstitialShowing_ = true;  // before Show: a failure may be raised inside it
        d->interstitialAd->Show();
    } else if (callback) {
        callback();  // nothing goes on screen, so nothing would ever close
    }
}

bool AdsDisplay::RewardedAdReady() {
    AdsDisplay* d = instance.Get();
    return d && d->rewarded && d->rewarded->IsLoaded();
}

void AdsDisplay::ShowRewarded(AdCallback callback) {
    if (!RewardedAdReady()) {
        if (callback) callback();
        return;
    }
    AdsDisplay* d = instance.Get();
    closedCallback_Vid = std::move(callback);
    d->videoShow_ = VideoShow::Playing;
    d->rewarded->Show();
}

// ---------------------------------------------------------------- ad events

void AdsDisplay::InterstitialClose() {
    AdsDisplay* d = instance.Get();
    // Once per show: a close after a failure to show (or a stray event) runs nothing twice.
    if (!d || !d->interstitialShowing_) return;
    d->interstitialShowing_ = false;
    if (closedCallback_Interst) closedCallback_Interst();
    if (d->interstitialAd) d->interstitialAd->Destroy();
    d->interstitialAd.reset();
    if (d->AdsOn()) d->Init_Interstitial();
}

void AdsDisplay::RewardClose() {
    AdsDisplay* d = instance.Get();
    if (!d) return;
    if (d->videoShow_ == VideoShow::ClosedWaitingForReward) {
        d->videoShow_ = VideoShow::None;  // closed already: nothing of this video is left to come
    } else if (d->videoShow_ == VideoShow::Playing) {
        d->videoShow_ = VideoShow::Rewarded;
    } else {
        return;
    }
    d->rewardCall = 1;
    if (closedCallback_Vid) closedCallback_Vid();
    if (d->AdsOn()) d->Init_RewardVid();
}

void AdsDisplay::RewardCloseB() {
    AdsDisplay* d = instance.Get();
    if (!d || d->videoShow_ == VideoShow::None) return;
    if (d->videoShow_ == VideoShow::ClosedWaitingForReward) return;  // a second close
    const VideoShow show = std::exchange(d->videoShow_, VideoShow::None);
    // What decides is whether THIS video granted its reward, not the level's continue
    // state: after a continue was used the offer can come again, and a close without
    // reward must still lead to the failed screen.
    if (show == VideoShow::Rewarded) return;
    // The network may deliver the reward just after the close: give it a moment.
    d->videoShow_ = VideoShow::ClosedWaitingForReward;
    d->StartRoutine(d->LateRewardGrace());
}

Routine AdsDisplay::LateRewardGrace() {
    co_await Seconds{kLateRewardGraceSeconds};
    if (videoShow_ != VideoShow::ClosedWaitingForReward) co_return;  // the reward came
    videoShow_ = VideoShow::None;
    if (UI_Objs* screen = UI_Objs::instance.Get()) screen->Failed2();
    if (AdsOn()) Init_RewardVid();
}

// ---------------------------------------------------------------- id fetch

std::string AdsDisplay::IdRequestUrl(bool debug) {
    return serverIp + "/ads/ads." + packageName + (debug ? ".debug.php" : ".php");
}

AdsDisplay::AdIds AdsDisplay::ParseIdAnswer(std::string_view answer) {
    AdIds ids;
    if (answer.empty()) return ids;
    size_t start = 0;
    for (;;) {
        const size_t comma = answer.find(',', start);
        const std::string_view entry =
            answer.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) break;  // a malformed entry ends the list
        const std::string_view key = entry.substr(0, colon);
        std::string_view value = entry.substr(colon + 1);
        value = value.substr(0, value.find(':'));  // fields after the second are ignored
        if (key == "banner")
            ids.banner = value;
        else if (key == "inter")
            ids.inter = value;
        else if (key == "reward")
            ids.reward = value;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return ids;
}

Routine AdsDisplay::Request() {
    if (serverIp.empty()) co_return;
    std::shared_ptr<HttpRequest> request = HttpRequest::Get(IdRequestUrl(DEBUG_MODE), idRequestOptions);
    co_await Until{[r = request.get()] { return r->IsDone(); }};
    AdIds ids;
    if (!request->IsNetworkError() && !request->IsHttpError()) ids = ParseIdAnswer(request->Text());
    if (AdMob::Instance) AdMob::Instance->InitIDs(ids.banner, ids.inter, ids.reward);
}

}  // namespace tints::Ads
