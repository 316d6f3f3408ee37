#include "screens/UI_Objs.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string_view>
#include <thread>

#include "ads/AdsDisplay.h"
#include "analytics/AnalyticsTracker.h"
#include "audio/Audio.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/Time.h"
#include "privacy/Consent.h"
#include "screens/ConsentDialog.h"
#include "screens/ShopPanel.h"

namespace tints {

Ref<UI_Objs> UI_Objs::instance;

namespace {

// Delay between an ad event and the screen's reaction to it.
constexpr float kAdReactDelay = 0.1f;
// Wait after a failed run before the interstitial / offer / failed decision.
constexpr float kFailDecisionDelay = 1.5f;
// Canvas units: room for the title, the summary and the buttons.
constexpr float kCompletedBandHeight = 1010;

// The thread screens are created on: the frame loop's.
std::atomic<std::thread::id> g_frameThread{};

void SetActive(const Ref<GameObject>& obj, bool on) {
    if (GameObject* o = obj.Get()) o->SetActive(on);
}

void SetChildActive(const Ref<GameObject>& parent, const std::string& name, bool on) {
    if (!parent) return;
    if (GameObject* c = parent->FindChild(name)) c->SetActive(on);
}

GameManager* Gm() { return GameManager::instance.Get(); }

// Every text label on the object or below it whose object's name begins with "lvlText",
// switched off or not, in tree order.
template <class F>
void ForEachLevelLabel(GameObject& obj, F&& f) {
    if (obj.Name().starts_with("lvlText"))
        for (const auto& c : obj.Components())
            if (auto* l = dynamic_cast<TextLabel*>(c.get())) f(*l);
    for (const auto& child : obj.Children()) ForEachLevelLabel(*child, f);
}

// The summary's texts, and room for the longest ("Landed on the 2000000000 block").
constexpr const char* kSummaryTexts[] = {"PickedValue", "BlockText", "BlockValue", "TotalValue"};
constexpr size_t kSummaryRoom = 40;

TextLabel* LabelAt(GameObject* parent, const char* name) {
    GameObject* o = parent->FindDescendant(name);
    return o ? o->GetComponent<TextLabel>() : nullptr;
}

bool InterstitialDue() {
    Ads::AdsDisplay* ads = Ads::AdsDisplay::instance.Get();
    return ads && Ads::AdsDisplay::InterstitialReady() && ads->AdsTimer < 0;
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

void UI_Objs::OnCreate() {
    g_frameThread = std::this_thread::get_id();
    GameObject& root = Object();
    auto bind = [&root](Ref<GameObject>& field, const char* name) {
        if (!field) field = root.FindDescendant(name);
    };
    bind(BlackRibbon, "BlackRibbon");
    bind(BlackFull, "BlackFull");
    bind(uComplete, "uComplete");
    bind(uFailed, "uFailed");
    bind(uAd, "uAd");
    bind(uIntro, "uIntro");
    bind(uIntro_t1, "uIntro_t1");
    if (lvlTexts.empty()) ForEachLevelLabel(root, [this](TextLabel& l) { lvlTexts.emplace_back(&l); });
    Wire("Btn_Watch", &UI_Objs::VidShow);
    Wire("Btn_Skip", &UI_Objs::AdExpire);
    Wire("Btn_Next", &UI_Objs::NextLvl);
    Wire("Btn_Shop", &UI_Objs::ShopOpen);
    Wire("Btn_Privacy", &UI_Objs::PrivacyOpen);
    Wire("Btn_Triple", &UI_Objs::TripleShow);
}

void UI_Objs::Wire(const char* name, void (UI_Objs::*action)()) {
    GameObject* obj = Object().FindDescendant(name);
    if (!obj) return;
    Button* b = obj->GetComponent<Button>();
    if (!b) b = obj->AddComponent<Button>();
    Ref<UI_Objs> self = this;
    b->onClick = [self, action] {
        if (UI_Objs* s = self.Get()) (s->*action)();
    };
}

void UI_Objs::Restore(const Component&) {
    size_t labels = 0;
    ForEachLevelLabel(Object(), [&labels](TextLabel&) { ++labels; });
    lvlTexts.reserve(labels);
    if (GameObject* summary = Object().FindDescendant("Summary"))
        for (const char* name : kSummaryTexts)
            if (TextLabel* t = LabelAt(summary, name)) t->text.reserve(kSummaryRoom);
}

void UI_Objs::RemapRefs(const CloneMap& map) {
    for (Ref<GameObject>* r : {&BlackRibbon, &BlackFull, &uComplete, &uFailed, &uAd, &uIntro, &uIntro_t1})
        map.Remap(*r);
    for (Ref<TextLabel>& label : lvlTexts) {
        TextLabel* l = label.Get();
        if (!l) continue;
        if (GameObject* copy = map.Find(&l->Object()))
            if (TextLabel* cl = copy->GetComponent<TextLabel>()) label = cl;
    }
}

void UI_Objs::OnEnable() {
    instance = this;
    if (GameManager* gm = Gm()) {
        const std::string text = "Level " + std::to_string(gm->Level);
        for (const Ref<TextLabel>& label : lvlTexts)
            if (TextLabel* l = label.Get()) l->text = text;
    }
}

void UI_Objs::OnDisable() {
    // A prompt removed or hidden while it held the game (a reset from the debug key, say)
    // must not leave the game frozen.
    if (pausedTime_) Time::SetTimeScale(1);
    pausedTime_ = false;
}

// ---------------------------------------------------------------- panels

void UI_Objs::SetOnOff(bool bR, bool bF, bool uC, bool uF, bool uA, bool uI) {
    SetActive(BlackRibbon, bR);
    SetActive(BlackFull, bF);
    SetActive(uComplete, uC);
    SetActive(uFailed, uF);
    SetActive(uAd, uA);
    SetActive(uIntro, uI);
    SetActive(uIntro_t1, uI);
}

void UI_Objs::SelfOff() { GameObject::Destroy(&Object()); }

// The screens that set Vibrated (the offer, failed, completed) give one pulse each.
void UI_Objs::VibrateCheck() {
    if (!Vibrated) Audio::Vibrate(Haptic::Medium);
    Vibrated = true;
}

// ---------------------------------------------------------------- intro and tutorial

void UI_Objs::Intro_UI() {
    if (uIntro) {
        // A continued run has no intro to start: the scene would sit still with no word
        // until a touch. Where the template has one, its "go on" prompt asks for it.
        const GameManager* gm = Gm();
        const bool goOn = gm && gm->IntroAnim >= 10 && uIntro->FindChild("Tutor_c_goon");
        varstr = goOn ? "Tutor_c_goon" : "Tutor_c_start";
        SetChildActive(uIntro, varstr, true);
        if (!goOn) SetChildActive(uIntro, "Tutor_c_start_t", true);
    }
    SetOnOff(false, false, false, false, false, true);
    StartRoutine(TapStart());
    ConsentAsk();
}

Routine UI_Objs::TapStart() {
    for (;;) {
        if ((Input::PointerDown() || Input::TouchCount() > 0) && !varstr.empty())
            SetChildActive(uIntro, varstr, false);
        // Up until the run moves: after a continue IntroAnim is already past 1.
        if (GameManager* gm = Gm(); gm && gm->IntroAnim >= 1 && gm->Moving >= 1) {
            SelfOff();
            co_return;
        }
        co_await NextFrame{};
    }
}

void UI_Objs::Intro_Tut(int ID) {
    tutSwitch = ID == 2 ? "cross" : "release";
    if (GameObject* intro = uIntro.Get(); intro && ID >= 0 && intro->ChildCount() > ID) {
        varstr = ID == 2 ? "Tutor_c" : "Tutor_r";
        if (GameObject* first = intro->Child(0)) first->SetActive(false);
        intro->Child(ID)->SetActive(true);
        SetChildActive(uIntro, varstr, true);
    }
    SetOnOff(false, false, false, false, false, true);
    SetActive(uIntro_t1, false);
    Audio::Play(Sfx::Prompt);
    StartRoutine(Tut_Tap());
}

Routine UI_Objs::Tut_Tap() {
    // The whole game holds still until the player obeys; this routine runs per frame,
    // which time scale 0 does not stop.
    Time::SetTimeScale(0);
    pausedTime_ = true;
    for (;;) {
        const bool obeyed = tutSwitch == "cross" ? Input::PointerDown() : Input::PointerUp();
        if (obeyed) {
            Time::SetTimeScale(1);
            pausedTime_ = false;
            SelfOff();
            co_return;
        }
        co_await NextFrame{};
    }
}

// ---------------------------------------------------------------- shop and privacy

namespace {

template <class T>
T* PanelOf(GameObject& root, const char* name) {
    GameObject* panel = root.FindDescendant(name);
    return panel ? panel->GetComponent<T>() : nullptr;
}

}  // namespace

void UI_Objs::IntroBack() {
    if (GameManager* gm = Gm(); gm && gm->IntroAnim >= 1) return;  // the run began meanwhile
    SetActive(uIntro, true);
    SetActive(uIntro_t1, true);
}

void UI_Objs::ShopOpen() {
    ShopPanel* shopPanel = PanelOf<ShopPanel>(Object(), "uShop");
    if (!shopPanel || shopPanel->IsOpen()) return;
    if (GameManager* gm = Gm(); gm && gm->IntroAnim >= 1) return;  // only before a run
    SetActive(uIntro, false);
    SetActive(uIntro_t1, false);
    Ref<UI_Objs> self = this;
    shopPanel->onClosed = [self] {
        if (UI_Objs* s = self.Get()) s->IntroBack();
    };
    shopPanel->Open();
}

void UI_Objs::PrivacyOpen() {
    ConsentDialog* dialog = PanelOf<ConsentDialog>(Object(), "uConsent");
    if (!dialog || dialog->IsOpen()) return;
    Ref<UI_Objs> self = this;
    dialog->onClosed = [self] {
        if (UI_Objs* s = self.Get()) s->IntroBack();
    };
    SetActive(uIntro, false);
    SetActive(uIntro_t1, false);
    dialog->Open();
}

void UI_Objs::ConsentAsk() {
    if (Consent::Known()) return;
    PrivacyOpen();
}

// ---------------------------------------------------------------- level summary and x3 coins

int UI_Objs::TripleExtra() const {
    const GameManager* gm = Gm();
    if (!gm) return 0;
    const long long brought = static_cast<long long>(gm->CoinsPicked) + gm->CoinsCurrent;
    return brought > 0 ? static_cast<int>(std::min<long long>(brought * 2, 1000000000LL)) : 0;
}

void UI_Objs::ShowSummary() {
    GameObject* summary = Object().FindDescendant("Summary");
    const GameManager* gm = Gm();
    if (!summary || !gm) return;
    // Written in place: a copy made ahead has the room (Restore), so the end frame
    // allocates nothing.
    auto set = [summary](const char* name, std::string_view before, int value, std::string_view after) {
        TextLabel* t = LabelAt(summary, name);
        if (!t) return;
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        t->text.assign(before);
        if (ec == std::errc{}) t->text.append(digits, end);
        t->text.append(after);
    };
    set("PickedValue", "", gm->CoinsPicked, "");
    if (gm->CoinsCurrent > 0)
        set("BlockText", "Landed on the ", gm->CoinsCurrent, " block");
    else if (TextLabel* t = LabelAt(summary, "BlockText"))
        t->text.assign("No reward block");
    set("BlockValue", "+", gm->CoinsCurrent, "");
    set("TotalValue", "", gm->CoinsTotal, "");
}

void UI_Objs::ShowTripleOffer() {
    const bool ready = Ads::AdsDisplay::RewardedAdReady();
    const bool waiting = stage_ == Stage::TripleVideo;
    const bool coins = TripleExtra() > 0;
    const bool can = !triplePaid_ && !waiting && ready && coins;
    // What the button says; it changes seldom, so it is only looked up and written when
    // it does (the routine asks every frame of the end screen).
    enum Look { Offer, Paid, NoCoins, NoVideo, Busy };
    const int look = triplePaid_ ? Paid : !coins ? NoCoins : waiting ? Busy : !ready ? NoVideo : Offer;
    if (look == tripleLook_) return;
    GameObject* btn = Object().FindDescendant("Btn_Triple");
    if (!btn) return;
    tripleLook_ = look;
    if (auto* b = btn->GetComponent<Button>()) b->interactable = can;
    if (auto* img = btn->GetComponent<Image>()) img->color = can ? Color::Hex(0xff3b8d) : Color{1, 1, 1, 0.22f};
    static const char* const kLabels[] = {"x3 COINS", "TRIPLED!", "NO COINS", "NO VIDEO", "x3 COINS"};
    if (GameObject* l = btn->FindChild("Label"))
        if (auto* t = l->GetComponent<TextLabel>()) t->text = kLabels[look];
}

Routine UI_Objs::TripleOffer() {
    for (;;) {
        ShowTripleOffer();
        co_await NextFrame{};
    }
}

void UI_Objs::TripleShow() {
    if (!completedShown_ || triplePaid_ || stage_ != Stage::Idle || TripleExtra() <= 0) return;
    if (!Ads::AdsDisplay::RewardedAdReady()) {
        // No fill: no video, no coins, the offer waits for one.
        Log::Info("Triple: no video to show");
        return;
    }
    stage_ = Stage::TripleVideo;
    std::function<void()> onReward = AdCallback(&UI_Objs::TripleReward2);
    Ads::AdsDisplay::closedCallback_Vid = onReward;
    Ads::AdsDisplay::ShowRewarded(onReward);
    ShowTripleOffer();
}

void UI_Objs::TripleReward2() {
    if (stage_ != Stage::TripleVideo) return;  // late: the offer already moved on
    stage_ = Stage::Idle;
    CancelInvoke("TripleMissed");  // a reward just after a close without one still pays
    Schedule("TripleGrant", &UI_Objs::TripleGrant, kAdReactDelay);
}

void UI_Objs::TripleGrant() {
    GameManager* gm = Gm();
    if (triplePaid_ || !gm) return;
    const int extra = TripleExtra();
    triplePaid_ = true;
    const long long total = static_cast<long long>(gm->CoinsTotal) + extra;
    gm->CoinsTotal = static_cast<int>(std::min<long long>(total, 2000000000LL));
    if (gm->coins_Text) gm->coins_Text->text = std::to_string(gm->CoinsTotal);
    if (gm->SaveLoad && Engine::Current().prefs) Engine::Current().prefs->SetInt(GameManager::CoinsKey(), gm->CoinsTotal);
    Log::Info("Triple: +" + std::to_string(extra) + " coins, " + std::to_string(gm->CoinsTotal) + " in all");
    AnalyticsTracker::TrackCoinsTripled(gm->Level, extra);
    ShowSummary();
    ShowTripleOffer();
}

void UI_Objs::TripleMissed() {
    if (stage_ != Stage::TripleVideo) return;
    stage_ = Stage::Idle;
    Log::Info("Triple: the video closed without its reward");
    ShowTripleOffer();
}

// ---------------------------------------------------------------- ads and callbacks

void UI_Objs::Schedule(CallName name, void (UI_Objs::*step)(), float delay) {
    Invoke(
        name, [this, step] { (this->*step)(); }, delay);
}

std::function<void()> UI_Objs::AdCallback(void (UI_Objs::*step)()) {
    Ref<UI_Objs> self = this;
    return [self, step] {
        auto run = [self, step] {
            if (UI_Objs* s = self.Get()) (s->*step)();
        };
        // The ad controller hands its events to the frame loop; should one come straight
        // from the network's thread, hand it over here: the scene is only touched there.
        if (std::this_thread::get_id() != g_frameThread.load() && Engine::Exists())
            Engine::Current().Post(run);
        else
            run();
    };
}

void UI_Objs::ShowInterstitialThen(Stage stage, void (UI_Objs::*onClosed)()) {
    stage_ = stage;
    // The watch starts first: a controller that answers at once (nothing to show) must
    // find it already in place, and then it ends unused.
    StartRoutine(InterstitialWatch(stage, onClosed));
    Ads::AdsDisplay::ShowInterstitial(AdCallback(onClosed));
}

Routine UI_Objs::InterstitialWatch(Stage stage, void (UI_Objs::*onClosed)()) {
    // Unscaled: an ad on screen is not held by a paused game.
    const double deadline = Engine::Current().time.unscaledTime + kInterstitialSilenceLimit;
    while (stage_ == stage && Engine::Current().time.unscaledTime < deadline) co_await NextFrame{};
    if (stage_ != stage) co_return;  // the ad reported its close
    Log::Warning("Interstitial did not report closing; the screen goes on");
    (this->*onClosed)();
}

void UI_Objs::Completed() {
    VibrateCheck();
    if (InterstitialDue())
        ShowInterstitialThen(Stage::CompleteInterstitial, &UI_Objs::AdShow_Comp);
    else
        Completed2();
}

void UI_Objs::Completed2() {
    VibrateCheck();
    SetOnOff(true, false, true, false, false, false);
    // The completed panel holds the summary too: its band is taller than the failed one's.
    if (GameObject* band = BlackRibbon.Get())
        if (auto* r = band->GetComponent<RectUI>()) r->size.y = std::max(r->size.y, kCompletedBandHeight);
    completedShown_ = true;
    ShowSummary();
    if (!tripleOffer_.IsRunning()) tripleOffer_ = StartRoutine(TripleOffer());
}

void UI_Objs::AdShow_Comp() {
    if (stage_ != Stage::CompleteInterstitial) return;
    stage_ = Stage::Idle;
    Schedule("Completed2", &UI_Objs::Completed2, kAdReactDelay);
}

void UI_Objs::AdOn() { Schedule("AdOn2", &UI_Objs::AdOn2, kFailDecisionDelay); }

void UI_Objs::AdOn2() {
    Ads::AdsDisplay* ads = Ads::AdsDisplay::instance.Get();
    if (InterstitialDue())
        ShowInterstitialThen(Stage::AdsFailInterstitial, &UI_Objs::AdShow2);
    else if (ads && ads->rewardCount < 1)
        AdShow();
    else
        Failed();
}

void UI_Objs::AdShow2() {
    if (stage_ != Stage::AdsFailInterstitial) return;
    stage_ = Stage::Idle;
    Schedule("AdShow", &UI_Objs::AdShow, kAdReactDelay);
}

void UI_Objs::AdShow() {
    VibrateCheck();
    if (Ads::AdsDisplay::RewardedAdReady())
        SetOnOff(false, true, false, false, true, false);
    else
        Failed();
}

void UI_Objs::VidShow() {
    if (stage_ == Stage::Video || IsInvoking("AdContinue")) return;  // one video per offer
    stage_ = Stage::Video;
    std::function<void()> onReward = AdCallback(&UI_Objs::AdContinue2);
    Ads::AdsDisplay::closedCallback_Vid = onReward;
    Ads::AdsDisplay::ShowRewarded(onReward);
    SetOnOff(false, false, false, false, false, false);
}

void UI_Objs::AdContinue2() {
    if (stage_ != Stage::Video) return;
    stage_ = Stage::Idle;
    // A reward that comes in just after a close without one still counts.
    CancelInvoke("Failed");
    Schedule("AdContinue", &UI_Objs::AdContinue, kAdReactDelay);
}

void UI_Objs::AdContinue() {
    if (GameManager* gm = Gm()) gm->LvlContinue();
    SelfOff();
}

void UI_Objs::Failed2() {
    if (stage_ == Stage::TripleVideo) {
        if (!IsInvoking("TripleMissed")) Schedule("TripleMissed", &UI_Objs::TripleMissed, kAdReactDelay);
        return;
    }
    if (stage_ != Stage::Video || IsInvoking("Failed")) return;
    Schedule("Failed", &UI_Objs::Failed, kAdReactDelay);
}

void UI_Objs::Failed() {
    stage_ = Stage::Idle;
    VibrateCheck();
    SetOnOff(true, false, false, true, false, false);
    // One countdown per screen: a second decline or ad event must not restart the level twice.
    if (!endWait_.IsRunning()) endWait_ = StartRoutine(EndWait());
}

void UI_Objs::AdExpire() { Failed(); }

// ---------------------------------------------------------------- leaving the screen

Routine UI_Objs::EndWait() {
    GameManager* gm = Gm();
    float d = gm ? gm->FailedEnd_Duration : 1.0f;
    while (d > -1) {
        gm = Gm();
        if (d > 0 && gm && gm->GameOver >= 1) {
            d -= Time::DeltaTime();
        } else {
            LvlReset();
            d = -10;
        }
        co_await NextFrame{};
    }
}

void UI_Objs::LvlReset() {
    if (GameManager* gm = Gm()) gm->LvlReset();
    SelfOff();
}

void UI_Objs::NextLvl() {
    // Pressed again while waiting for the fingers to lift: still one advance.
    if (tapOff_.IsRunning() || IsInvoking("NextLvl_Do")) return;
    tapOff_ = StartRoutine(TapOff_Listen());
}

Routine UI_Objs::TapOff_Listen() {
    for (;;) {
        if (Input::TouchCount() == 0) {
            Schedule("NextLvl_Do", &UI_Objs::NextLvl_Do, 0);
            co_return;
        }
        co_await NextFrame{};
    }
}

void UI_Objs::NextLvl_Do() {
    // A reward that has come in is paid before the level goes.
    if (IsInvoking("TripleGrant")) {
        CancelInvoke("TripleGrant");
        TripleGrant();
    }
    if (GameManager* gm = Gm()) gm->NextLevel();
    SelfOff();
}

}  // namespace tints
