// The screen flow (intro, tutorial prompts, continue offer, failed and completed screens)
// and the small screen effects and timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ads/AdsConfig.h"
#include "ads/AdsDisplay.h"
#include "analytics/AnalyticsTracker.h"
#include "game/GameManager.h"
#include "platform/AdSdk.h"
#include "platform/Analytics.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Material.h"
#include "platform/ScriptedAds.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "screens/AdTimer.h"
#include "screens/Destroy_Timer.h"
#include "screens/FadeObj.h"
#include "screens/FadeText.h"
#include "screens/UI_Objs.h"
#include "support/GameFixture.h"

using namespace tints;
using tints::testing::GameFixture;

namespace {

// One frame of game time in seconds, and the unit of the timing tolerances below. A wait ends on a
// frame boundary, so a measured duration can be off by a frame; checks that span two frame-rounded
// events allow two. The extra 0.01 absorbs floating point error.
constexpr float kDt = GameFixture::kDt;

// The object hides itself, but children added to it later keep their own active state. Switching
// the panel on therefore reveals its contents without touching each child.
GameObject* Hidden(const char* name, GameObject* parent) {
    GameObject* o = GameObject::Create(name, parent);
    o->SetActive(false);
    return o;
}

// The screen template as content builds it: every panel hidden at clone time, the
// controls by their names, the countdown ring on the offer.
GameObject* ScreenTemplate() {
    // Controls are looked up by name, by the screen code and by the tests, so renaming an object
    // here has to be matched there.
    GameObject* t = GameObject::CreateTemplate("UI_gOver");
    t->AddComponent<UI_Objs>();
    Hidden("BlackRibbon", t);
    Hidden("BlackFull", t);
    GameObject* done = Hidden("uComplete", t);
    GameObject::Create("lvlText_done", done)->AddComponent<TextLabel>("Level ?");
    GameObject::Create("Btn_Next", done)->AddComponent<Button>();
    GameObject::Create("Btn_Triple", done)->AddComponent<Button>();
    GameObject* summary = GameObject::Create("Summary", done);
    for (const char* value : {"PickedValue", "BlockText", "BlockValue", "TotalValue"})
        GameObject::Create(value, summary)->AddComponent<TextLabel>("?");
    Hidden("uFailed", t);
    GameObject* offer = Hidden("uAd", t);
    GameObject* ring = GameObject::Create("Ring", offer);
    ring->AddComponent<FillImage>();
    ring->AddComponent<AdTimer>();
    GameObject::Create("Btn_Watch", offer)->AddComponent<Button>();
    GameObject::Create("Btn_Skip", offer)->AddComponent<Button>();
    GameObject* intro = Hidden("uIntro", t);
    // By index: 0 the start prompt, 1 the release hint, 2 the press hint.
    for (const char* name :
         {"Tutor_c_start", "Tutor_r_hand", "Tutor_c_hand", "Tutor_c_start_t", "Tutor_c", "Tutor_r", "Tutor_c_goon"})
        Hidden(name, intro);
    // The label is added after the seven prompts so that it does not shift them: the prompts keep
    // indexes 0 to 6 and the label takes 7. Intro_Tut picks a child by index, so a new child
    // belongs at the end.
    GameObject::Create("lvlText_intro", intro)->AddComponent<TextLabel>("Level ?");
    Hidden("uIntro_t1", t);
    return t;
}

// A name that is not found counts as inactive. An EXPECT_FALSE on this therefore also passes for a
// misspelled name, so such checks are best paired with a positive one on the same name.
bool Active(const GameObject* root, const char* path) {
    const GameObject* o = root->FindDescendant(path);
    return o && o->ActiveSelf();
}

// "BlackRibbon BlackFull uComplete uFailed uAd uIntro uIntro_t1" as seven 0/1 digits.
std::string Panels(const GameObject* screen) {
    // One string holds the state of all seven panels, so a single comparison also catches a panel
    // that was left on by mistake. The order here must match the digits of the constants below.
    std::string s;
    for (const char* p : {"BlackRibbon", "BlackFull", "uComplete", "uFailed", "uAd", "uIntro", "uIntro_t1"})
        s += Active(screen, p) ? '1' : '0';
    return s;
}

constexpr const char* kNone = "0000000";
constexpr const char* kIntro = "0000011";
constexpr const char* kPrompt = "0000010";
// Digits two and five are on: BlackFull behind uAd. The failed and completed screens use digit one
// instead, BlackRibbon, together with their own panel.
constexpr const char* kOffer = "0100100";
constexpr const char* kFailed = "1001000";
constexpr const char* kComplete = "1010000";

class ScreensTest : public ::testing::Test {
protected:
    // AdsDisplay keeps its instance and server address in statics that outlive a test, so both are
    // put into a known state before anything is built.
    ScreensTest() {
        Ads::AdsDisplay::serverIp = "";  // no id request leaves the machine
        Ads::AdsDisplay::instance.Reset();
        // The lambda runs when the fixture sets up a GameManager, not here. It reads failedEnd
        // through this at that moment, so a value changed before Start() would still take effect.
        f.options.configure = [this](GameManager& gm) {
            gm.UI_gOver = ScreenTemplate();
            gm.FailedEnd_Duration = failedEnd;
        };
    }
    // The body runs before the members are destroyed, so the fixture's engine is still usable
    // here. The scene goes first, while the scripted network is still installed. The time scale is
    // global and is reset last, because a test that stops inside a prompt would otherwise leave
    // the next one frozen.
    ~ScreensTest() override {
        f.engine.Clear();
        AdSdk::Install(nullptr);
        Time::SetTimeScale(1);
    }

    void Start() {
        f.Build();
        f.Step();  // first frame: the level reset and its intro screen
    }
    // An ad controller with a scripted network whose ads are loaded.
    void StartWithAds(std::function<void(AdSdk::ScriptedAds&)> policy = {}) {
        // The policy is applied before the network is installed and the controller created, so a
        // setting such as fill = false already holds when the first ads are requested.
        net = std::make_shared<AdSdk::ScriptedAds>();
        if (policy) policy(*net);
        AdSdk::Install(net);
        Start();
        GameObject* obj = GameObject::Create("AdsDisplay");
        // The controller gets one frame to start, then a default configuration is handed to it
        // directly in place of a server's answer. The pointer is not owning: the scene owns the
        // component.
        ads = obj->AddComponent<Ads::AdsDisplay>();
        f.Step();
        ads->ConfigReceived(Ads::AdsConfig{});
        f.RunFrames(2);  // the network's start-up completion comes through the frame loop
    }

    GameManager& gm() { return f.gm(); }
    // Looked up afresh on each call, because a restart or a continue puts another screen here. A
    // test that wants to follow one particular screen to its end keeps a Ref to it, which turns
    // false when the object is destroyed.
    GameObject* Screen() { return gm().UI_canvas.Get(); }
    UI_Objs* ScreenObjs() { return Screen() ? Screen()->GetComponent<UI_Objs>() : nullptr; }
    double Now() const { return f.engine.time.time; }

    // Runs frames until `done` holds; the game seconds it took, or -1 after `limit` s.
    double RunUntil(const std::function<bool()>& done, double limit = 10) {
        // A frame runs before the first check, so success gives a value above zero and callers can
        // test with ASSERT_GT(..., 0). The limit counts game time, which stands still at time
        // scale 0, so this must not be used to wait for something while the game is paused.
        const double start = Now();
        while (Now() - start < limit) {
            f.Step();
            if (done()) return Now() - start;
        }
        return -1;
    }
    double UntilPanels(const std::string& want, double limit = 10) {
        // The null check matters because the condition is tested after each frame, including one
        // in which no screen is up.
        return RunUntil([&] { return Screen() && Panels(Screen()) == want; }, limit);
    }
    // Fails the run and waits for the frame update that shows the failed screen.
    void FailRun() {
        // Writing 2 asks for a failed run. The manager answers in its next frame by putting up a
        // screen and moving GameOver on to 20, and both are checked here. A fatal assertion in a
        // helper leaves just the helper, so the calling test still carries on.
        gm().GameOver = 2;
        f.Step();
        ASSERT_NE(ScreenObjs(), nullptr);
        ASSERT_EQ(gm().GameOver, 20);
    }
    // As a network thread would: the controller must bring it to the frame loop.
    static void OnOtherThread(const std::function<void()>& fn) { std::thread(fn).join(); }
    // Gives null for a button that is hidden, so a non-null result also tells the tests that the
    // player could press it.
    Button* Btn(const char* name) { return UI::FindButton(name); }

    // Declared before the fixture and given its value before the constructor body runs, so it is
    // ready whenever the configure callback reads it.
    float failedEnd = 2;  // not the default, so the test sees the field is read
    GameFixture f;
    std::shared_ptr<AdSdk::ScriptedAds> net;
    Ads::AdsDisplay* ads = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- intro and tutorial

TEST_F(ScreensTest, IntroShowsItsPromptsUntilTheRunStarts) {
    Start();
    Ref<GameObject> intro = Screen();
    ASSERT_TRUE(intro);
    EXPECT_EQ(Panels(intro.Get()), kIntro);
    EXPECT_TRUE(Active(intro.Get(), "Tutor_c_start"));
    EXPECT_TRUE(Active(intro.Get(), "Tutor_c_start_t"));
    EXPECT_EQ(intro->FindDescendant("lvlText_intro")->GetComponent<TextLabel>()->text, "Level 1");
    EXPECT_EQ(UI_Objs::instance.Get(), ScreenObjs());

    f.Press();
    f.Step();
    ASSERT_TRUE(intro);
    EXPECT_FALSE(Active(intro.Get(), "Tutor_c_start")) << "the start prompt goes at the first touch";
    EXPECT_TRUE(Active(intro.Get(), "Tutor_c_start_t"));

    // Stands in for the intro having played on far enough. Taking the maximum raises the value to
    // at least 1 without setting back a run that is already further.
    gm().IntroAnim = std::max(gm().IntroAnim, 1);
    f.Step();
    EXPECT_FALSE(intro) << "the intro screen leaves once the run has started";
}

TEST_F(ScreensTest, WithoutAGameManagerTheLevelLabelsKeepTheirText) {
    // Start() is not called, so no GameManager exists when the clone is made. The label then has
    // no level to show and must keep the template's text instead of failing on the missing
    // manager.
    GameObject* templ = ScreenTemplate();
    GameObject* screen = GameObject::Clone(*templ, nullptr);
    EXPECT_EQ(screen->FindDescendant("lvlText_done")->GetComponent<TextLabel>()->text, "Level ?");
}

TEST_F(ScreensTest, TutorialPromptPausesTheGameUntilTheAskedInput) {
    struct Case {
        int id;
        bool heldAtStart;
        const char* shownChild;   // by index
        const char* shownPrompt;  // by name
        std::vector<bool> wrong;  // finger states that must not end the prompt
        bool finish;              // the finger state that ends it
    };
    // Take id 2: the finger is already down when the prompt opens. Holding it and then lifting it
    // are the wrong inputs, and the new press after that ends the prompt. Id 1 is the mirror
    // image: up, then pressed, then ended by the release. Id 9 lies past the panel's last child,
    // index 7, and behaves like a release prompt.
    const Case cases[] = {
        // "cross": a finger already down does not count; only a new press does.
        {2, true, "Tutor_c_hand", "Tutor_c", {true, false}, true},
        // "release": a press is not enough; its release is.
        {1, false, "Tutor_r_hand", "Tutor_r", {false, true}, false},
        // An index the panel lacks: nothing switched, still a pause and a wait (a release).
        {9, false, nullptr, nullptr, {false, true}, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The finger state is set and given a frame before the prompt exists, so the prompt meets
        // it as an old state and not as a fresh press or release.
        if (c.heldAtStart)
            f.Press();
        else
            f.Release();
        f.Step();
        GameObject* prompt = GameObject::Clone(*gm().UI_gOver, gm().Canvas.Get());
        gm().UI_canvas = prompt;
        Ref<GameObject> alive = prompt;
        prompt->GetComponent<UI_Objs>()->Intro_Tut(c.id);
        // Checked without a frame in between: Intro_Tut itself stops the clock and switches the
        // panels before it returns.
        EXPECT_EQ(Time::TimeScale(), 0.0f);
        EXPECT_EQ(Panels(prompt), kPrompt);
        EXPECT_FALSE(Active(prompt, "Tutor_c_start"));
        if (c.shownChild) {
            EXPECT_TRUE(Active(prompt, c.shownChild));
            EXPECT_TRUE(Active(prompt, c.shownPrompt));
        } else {
            for (const char* n : {"Tutor_r_hand", "Tutor_c_hand", "Tutor_c", "Tutor_r"})
                EXPECT_FALSE(Active(prompt, n));
        }
        const double frozen = Now();
        // Frames keep running while game time is frozen, so the prompt goes on reading input.
        // Three frames per state give it the chance to react wrongly before the checks.
        for (bool held : c.wrong) {
            if (held)
                f.Press();
            else
                f.Release();
            f.RunFrames(3);
            ASSERT_TRUE(alive);
            EXPECT_EQ(Time::TimeScale(), 0.0f);
        }
        // Exact equality is intended: at time scale 0 a frame adds nothing at all, so no rounding
        // can creep in.
        EXPECT_EQ(Now(), frozen) << "game time stands still";
        if (c.finish)
            f.Press();
        else
            f.Release();
        f.Step();
        EXPECT_EQ(Time::TimeScale(), 1.0f);
        EXPECT_FALSE(alive);
    }
}

TEST_F(ScreensTest, APromptRemovedWhileItHoldsTheGameGivesTimeBack) {
    Start();
    GameObject* prompt = GameObject::Clone(*gm().UI_gOver, gm().Canvas.Get());
    prompt->GetComponent<UI_Objs>()->Intro_Tut(2);
    ASSERT_EQ(Time::TimeScale(), 0.0f);
    // The awaited press never comes here. Since the prompt is what stopped the clock, its removal
    // has to start it again, or the game would stay frozen with nothing left to release it.
    GameObject::Destroy(prompt);
    f.Step();
    EXPECT_EQ(Time::TimeScale(), 1.0f);
}

// Backspace restarts the level from whatever is on screen: every screen that was up
// goes, and only the new intro stays.
enum class Up { Intro, Prompt, Offer, Failed, Completed };
std::string UpName(const ::testing::TestParamInfo<Up>& i) {
    // Indexed by the enumerator's value, so the names must stay in the order of Up. A new state
    // needs a name here and an entry in the instantiation below.
    static const char* const names[] = {"Intro", "Prompt", "Offer", "Failed", "Completed"};
    return names[static_cast<int>(i.param)];
}
class RestartFrom : public ScreensTest, public ::testing::WithParamInterface<Up> {};

TEST_P(RestartFrom, RemovesEveryScreenThatWasUp) {
    const Up up = GetParam();
    {
        StartWithAds();
        switch (up) {
            case Up::Intro: break;
            case Up::Prompt:
                // This clone is not stored in UI_canvas, so it stands beside the intro screen that
                // the manager knows about. The restart has to clear both, not just the one it
                // points to.
                GameObject::Clone(*gm().UI_gOver, gm().Canvas.Get())->GetComponent<UI_Objs>()->Intro_Tut(2);
                break;
            case Up::Offer:
                FailRun();
                ASSERT_GT(UntilPanels(kOffer), 0);
                f.RunFrames(10);  // the ring runs
                break;
            case Up::Failed:
                // Marks the level's continue as used, so the failure skips the offer and leads
                // straight to the failed panel.
                ads->rewardCount = 1;
                FailRun();
                ASSERT_GT(UntilPanels(kFailed), 0);
                break;
            case Up::Completed:
                gm().GameOver = 1;
                f.Step();
                break;
        }
        f.Key(Key::Backspace);
        f.Step();
        f.Step();  // destruction takes effect at the end of the frame
        std::vector<UI_Objs*> screens;
        // Refills the vector on each call, so screens[0] belongs to the latest count. It searches
        // the canvas and not UI_canvas, which would show one screen even if an old one were still
        // lying around.
        const auto countScreens = [&] {
            screens.clear();
            gm().Canvas->GetComponentsInChildren(screens, true);
            return screens.size();
        };
        ASSERT_EQ(countScreens(), 1u);
        EXPECT_EQ(&screens[0]->Object(), Screen());
        EXPECT_EQ(Panels(Screen()), kIntro);
        EXPECT_EQ(Time::TimeScale(), 1.0f);
        EXPECT_EQ(gm().GameOver, 0);
        // Nothing of the old screen acts on the new one.
        f.RunFrames(200);
        // After 200 more frames the picture must be unchanged. A countdown, ring or prompt left
        // over from the old screen would have shown its panel or restarted the level by then.
        EXPECT_EQ(Panels(Screen()), kIntro);
        if (up == Up::Offer) {
            // The next failure makes one offer again, with its ring running.
            FailRun();
            ASSERT_GT(UntilPanels(kOffer), 0);
            EXPECT_EQ(countScreens(), 1u);
            // The ring is read again from the new screen, as the earlier one was destroyed with
            // its offer. A falling fill shows that this countdown really runs after the previous
            // one was cut off halfway.
            FillImage* ring = Screen()->FindDescendant("Ring")->GetComponent<FillImage>();
            const float before = ring->fillAmount;
            f.RunFrames(10);
            EXPECT_LT(ring->fillAmount, before);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Screens, RestartFrom,
                         ::testing::Values(Up::Intro, Up::Prompt, Up::Offer, Up::Failed, Up::Completed), UpName);

// ---------------------------------------------------------------- failure without ads

TEST_F(ScreensTest, FailureWithoutAdsShowsFailedThenRestartsTheLevel) {
    Start();
    FailRun();
    Ref<GameObject> failed = Screen();
    EXPECT_EQ(Panels(failed.Get()), kNone) << "as cloned until the decision";
    EXPECT_NEAR(UntilPanels(kFailed), 1.5, kDt * 1.01);
    // GameOver returning to 0 is the sign of the restart. It is timed from the moment the failed
    // panel appeared, so the 1.5 s before the decision is not part of the 2 s expected here.
    const double restart = RunUntil([&] { return gm().GameOver == 0; });
    EXPECT_NEAR(restart, failedEnd, kDt * 2.01);
    f.Step();
    EXPECT_FALSE(failed) << "the failed screen leaves with the restart";
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Panels(Screen()), kIntro) << "a new intro screen";
}

TEST_F(ScreensTest, TheFailedScreenRestartsAtOnceWhenTheGameIsNoLongerOver) {
    Start();
    FailRun();
    ASSERT_GT(UntilPanels(kFailed), 0);
    Ref<GameObject> failed = Screen();
    gm().GameOver = 0;  // something else already restarted the run
    // Two frames are far less than the 2 s of failedEnd, so the screen can be gone by now just
    // because it noticed the changed state and cut its countdown short.
    f.RunFrames(2);
    EXPECT_FALSE(failed);
}

TEST_F(ScreensTest, CompletedWithoutAdsShowsTheCompletedPanelAtOnce) {
    Start();
    gm().GameOver = 1;
    // One frame is enough: unlike a failure, a completed level has no 1.5 s wait before its panel.
    f.Step();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Panels(Screen()), kComplete);
    EXPECT_EQ(Screen()->FindDescendant("lvlText_done")->GetComponent<TextLabel>()->text, "Level 1");
}

// ---------------------------------------------------------------- with the ad controller

TEST_F(ScreensTest, FirstFailureOffersTheContinueAndItsRingRunsOut) {
    StartWithAds();
    ASSERT_TRUE(Ads::AdsDisplay::RewardedAdReady());
    FailRun();
    EXPECT_NEAR(UntilPanels(kOffer), 1.5, kDt * 1.01);
    GameObject* ring = Screen()->FindDescendant("Ring");
    FillImage* fill = ring->GetComponent<FillImage>();
    EXPECT_NEAR(fill->fillAmount, 1.0f, 0.01f);
    EXPECT_FALSE(Active(Screen(), "Btn_Skip"));

    // The ring lasts 5 s. Btn_Skip appears after 2 s, when the fill is 1 - 2/5 = 0.6. The rest is
    // timed from that point, so skip + end must come to the full 5 s before the failed panel takes
    // over.
    const double skip = RunUntil([&] { return Active(Screen(), "Btn_Skip"); });
    EXPECT_NEAR(skip, 2.0, kDt * 2.01);
    EXPECT_NEAR(fill->fillAmount, 0.6f, 0.02f);
    const double end = RunUntil([&] { return Panels(Screen()) == kFailed; });
    EXPECT_NEAR(skip + end, 5.0, kDt * 2.01);
    EXPECT_NEAR(RunUntil([&] { return gm().GameOver == 0; }), failedEnd, kDt * 2.01);
}

TEST_F(ScreensTest, TheOfferEndsAtOnceWhenTheRunIsNoLongerOver) {
    StartWithAds();
    FailRun();
    ASSERT_GT(UntilPanels(kOffer), 0);
    Ref<GameObject> offer = Screen();
    gm().GameOver = 0;
    f.Step();
    // Failed at once, and with the run no longer over its countdown restarts the level
    // in the same step.
    EXPECT_FALSE(offer);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Panels(Screen()), kIntro);
}

TEST_F(ScreensTest, DecliningTheOfferShowsTheFailedPanel) {
    StartWithAds();
    FailRun();
    ASSERT_GT(UntilPanels(kOffer), 0);
    EXPECT_EQ(Btn("Btn_Skip"), nullptr) << "hidden for the first seconds";
    ASSERT_GT(RunUntil([&] { return Btn("Btn_Skip") != nullptr; }), 0);
    Btn("Btn_Skip")->Click();
    // No frame runs between the click and this check: declining swaps the panels inside the click
    // itself.
    EXPECT_EQ(Panels(Screen()), kFailed);
    EXPECT_NEAR(RunUntil([&] { return gm().GameOver == 0; }), failedEnd, kDt * 2.01);
}

TEST_F(ScreensTest, WatchingTheVideoToTheEndContinuesTheRunOnce) {
    StartWithAds();
    gm().IntroAnim = 10;  // the run was past its intro when it failed
    FailRun();
    ASSERT_GT(UntilPanels(kOffer), 0);
    Ref<GameObject> offer = Screen();
    ASSERT_NE(Btn("Btn_Watch"), nullptr);
    Btn("Btn_Watch")->Click();
    // The offer is cleared as soon as the video is requested, and the screen then stays empty
    // until the video reports back.
    EXPECT_EQ(Panels(offer.Get()), kNone);
    auto video = net->LastRewarded();
    ASSERT_TRUE(video->State().showing);
    f.RunFrames(10);  // watching
    EXPECT_FALSE(f.log.Contains("LvlContinue"));
    OnOtherThread([&] {
        video->EarnReward();
        video->Close();
    });
    // The result comes from another thread, is picked up in the frame loop and is followed by the
    // screen's own 0.1 s delay. The continue can thus come up to two frames late but not early;
    // 1e-6 allows for rounding of the summed time.
    const double t = RunUntil([&] { return f.log.Contains("LvlContinue"); });
    EXPECT_GE(t, 0.1 - 1e-6);
    EXPECT_LE(t, 0.1 + kDt * 2.01);
    EXPECT_EQ(ads->rewardCount, 1.0f);
    EXPECT_EQ(gm().GameOver, 0);
    // The extra frames give a second continue time to appear in the log, so the count of one below
    // proves something.
    f.RunFrames(30);
    int continues = 0;
    for (const auto& line : f.log.Lines()) continues += line.second.find("LvlContinue") != std::string::npos;
    EXPECT_EQ(continues, 1);
    EXPECT_FALSE(offer) << "the offer screen is gone";
    // The continued run waits for the finger, and says so until it comes.
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Panels(Screen()), kIntro);
    EXPECT_TRUE(Active(Screen(), "Tutor_c_goon"));
    EXPECT_FALSE(Active(Screen(), "Tutor_c_start"));
    Ref<GameObject> cue = Screen();
    f.Press();
    f.RunFrames(2);
    EXPECT_GE(gm().Moving, 1);
    EXPECT_FALSE(cue) << "gone once the run moves";
}

TEST_F(ScreensTest, AVideoClosedWithoutItsRewardShowsTheFailedPanel) {
    StartWithAds();
    FailRun();
    ASSERT_GT(UntilPanels(kOffer), 0);
    // Counted before the click, so that the comparison at the end shows a replacement being
    // requested after the used video closed.
    const size_t videos = net->Rewardeds().size();
    Btn("Btn_Watch")->Click();
    auto video = net->LastRewarded();
    OnOtherThread([&] { video->Close(); });
    // After the grace period for a late reward, the screen's own 0.1 s.
    const double t = UntilPanels(kFailed, 1);
    const double due = Ads::AdsDisplay::kLateRewardGraceSeconds + 0.1;
    EXPECT_GE(t, due - 1e-6);
    EXPECT_LE(t, due + kDt * 2.01);
    EXPECT_GT(net->Rewardeds().size(), videos) << "a new video loads";
    EXPECT_FALSE(f.log.Contains("LvlContinue"));
}

TEST_F(ScreensTest, NoVideoWhenWatchIsPressedContinuesAtOnce) {
    StartWithAds();
    FailRun();
    ASSERT_GT(UntilPanels(kOffer), 0);
    // Drops the controller's video while the offer is still on screen. The player has already
    // pressed Watch at this point, so the run continues after the usual 0.1 s without a video or a
    // reward.
    ads->rewarded.reset();  // the loaded video went away meanwhile
    Btn("Btn_Watch")->Click();
    const double t = RunUntil([&] { return f.log.Contains("LvlContinue"); }, 1);
    EXPECT_NEAR(t, 0.1, kDt * 1.01);
}

TEST_F(ScreensTest, NoVideoLoadedMeansNoOffer) {
    StartWithAds([](AdSdk::ScriptedAds& n) { n.fill = false; });
    FailRun();
    EXPECT_NEAR(UntilPanels(kFailed), 1.5, kDt * 1.01);
}

TEST_F(ScreensTest, AfterAContinueTheNextFailureGoesToFailed) {
    StartWithAds();
    ads->rewardCount = 1;
    FailRun();
    EXPECT_NEAR(UntilPanels(kFailed), 1.5, kDt * 1.01);
    EXPECT_EQ(net->LastInterstitial()->State().showCalls, 0) << "the cooldown has not run out";
    EXPECT_NEAR(RunUntil([&] { return gm().GameOver == 0; }), failedEnd, kDt * 2.01);
}

TEST_F(ScreensTest, ADueInterstitialComesFirstThenTheOfferAgain) {
    StartWithAds();
    ads->rewardCount = 1;  // the continue of this level was used ...
    ads->rewardCall = 1;
    // A negative timer makes the interstitial due. With rewardCount at 1 alone, as in the test
    // above, the failure goes straight to the failed panel; here the ad comes first and the offer
    // follows it.
    ads->AdsTimer = -1;  // ... and the cooldown has run out
    FailRun();
    auto inter = net->LastInterstitial();
    const double shown = RunUntil([&] { return inter->State().showing; });
    EXPECT_NEAR(shown, 1.5, kDt * 1.01);
    EXPECT_EQ(Panels(Screen()), kNone) << "unchanged while the ad is up";
    EXPECT_GT(ads->AdsTimer, 40.0f) << "the cooldown restarts";
    f.RunFrames(20);
    EXPECT_EQ(Panels(Screen()), kNone);
    OnOtherThread([&] { inter->Close(); });
    const double offer = UntilPanels(kOffer, 1);
    EXPECT_GE(offer, 0.1 - 1e-6);
    EXPECT_LE(offer, 0.1 + kDt * 2.01);

    // Closing this second video without its reward must not leave the player stranded.
    Btn("Btn_Watch")->Click();
    auto video = net->LastRewarded();
    OnOtherThread([&] { video->Close(); });
    EXPECT_GT(UntilPanels(kFailed, 1), 0);
}

TEST_F(ScreensTest, AnInterstitialThatCannotShowStillLetsTheFlowGoOn) {
    StartWithAds();
    ads->AdsTimer = -1;
    // The show attempt fails instead of opening an ad. The flow then takes the same path as after
    // a close: 1.5 s to the decision plus the 0.1 s delay gives 1.6 s.
    net->LastInterstitial()->showFails = true;
    FailRun();
    const double t = UntilPanels(kOffer);
    EXPECT_GE(t, 1.6 - 1e-6);
    EXPECT_LE(t, 1.6 + kDt * 2.01);
}

TEST_F(ScreensTest, AnInterstitialThatNeverReportsDoesNotStrandTheScreen) {
    StartWithAds();
    ads->AdsTimer = -1;
    FailRun();
    auto inter = net->LastInterstitial();
    ASSERT_GT(RunUntil([&] { return inter->State().showing; }), 0);
    // The scripted ad stays up and reports nothing, so the screen's own silence limit has to end
    // the wait. The larger limit of 70 s replaces the default 10 s to leave room for it.
    const double t = UntilPanels(kOffer, 70);
    EXPECT_NEAR(t, UI_Objs::kInterstitialSilenceLimit + 0.1, kDt * 2.01);
    EXPECT_TRUE(f.log.Contains(LogLevel::Warning, "Interstitial"));
    // Its close, should it still come, changes nothing.
    OnOtherThread([&] { inter->Close(); });
    f.RunFrames(10);
    EXPECT_EQ(Panels(Screen()), kOffer);
}

TEST_F(ScreensTest, CompletedWhileTheCooldownRunsShowsThePanelThenAdvancesOnLift) {
    StartWithAds();
    // The ad is loaded and could be shown, so the zero show calls checked below are due to the
    // running cooldown and not to a missing ad.
    ASSERT_TRUE(Ads::AdsDisplay::InterstitialReady());
    gm().GameOver = 1;
    f.Step();
    EXPECT_EQ(Panels(Screen()), kComplete);
    EXPECT_EQ(net->LastInterstitial()->State().showCalls, 0);

    // Follows the manager of this level. Loading the next scene destroys it and makes another, so
    // the Ref turning false is the sign of the reload.
    Ref<GameManager> before = GameManager::instance;
    f.Press();
    f.Step();
    Btn("Btn_Next")->Click();
    f.RunFrames(10);
    EXPECT_TRUE(before) << "nothing while a finger is down";
    f.Release();
    f.RunFrames(2);
    EXPECT_FALSE(before) << "the scene was reloaded for the next level";
    EXPECT_TRUE(f.HasGm());
}

TEST_F(ScreensTest, CompletedAfterTheCooldownShowsTheInterstitialFirst) {
    StartWithAds();
    ads->AdsTimer = -1;
    gm().GameOver = 1;
    f.Step();
    auto inter = net->LastInterstitial();
    // On completion the ad opens in the same frame. The completed panel is held back until the ad
    // closes, plus 0.1 s.
    EXPECT_TRUE(inter->State().showing);
    EXPECT_EQ(Panels(Screen()), kNone);
    f.RunFrames(15);
    EXPECT_EQ(Panels(Screen()), kNone);
    OnOtherThread([&] { inter->Close(); });
    const double t = UntilPanels(kComplete, 1);
    EXPECT_GE(t, 0.1 - 1e-6);
    EXPECT_LE(t, 0.1 + kDt * 2.01);
}

TEST_F(ScreensTest, LateOrRepeatedAdCallbacksChangeNothing) {
    StartWithAds();
    FailRun();
    ASSERT_GT(UntilPanels(kOffer), 0);
    UI_Objs* screen = ScreenObjs();
    // Not waiting for any ad: stray callbacks are ignored.
    screen->AdShow2();
    screen->AdShow_Comp();
    screen->AdContinue2();
    screen->Failed2();
    f.RunFrames(10);
    EXPECT_EQ(Panels(Screen()), kOffer);
    EXPECT_FALSE(f.log.Contains("LvlContinue"));

    // A reward reported twice continues once.
    Btn("Btn_Watch")->Click();
    // After the click the screen is waiting for a reward, so the first call is accepted, unlike
    // the stray one above. It ends that wait, which leaves the second call with nothing to act on.
    screen->AdContinue2();
    screen->AdContinue2();
    f.RunFrames(10);
    int continues = 0;
    for (const auto& line : f.log.Lines()) continues += line.second.find("LvlContinue") != std::string::npos;
    EXPECT_EQ(continues, 1);
}

// ---------------------------------------------------------------- summary and x3 coins

namespace {

std::string TextOf(GameObject* screen, const char* name) {
    GameObject* o = screen ? screen->FindDescendant(name) : nullptr;
    TextLabel* t = o ? o->GetComponent<TextLabel>() : nullptr;
    // A missing screen, object or label gives a dash, which differs from the template's question
    // mark. A failed comparison then tells an absent label from one that was not filled in.
    return t ? t->text : "-";
}

}  // namespace

class TripleTest : public ScreensTest {
protected:
    // The level brought 9 coins on the track and 10 from its block; 100 in all.
    void Complete() {
        gm().CoinsPicked = 9;
        gm().CoinsCurrent = 10;
        gm().CoinsTotal = 100;
        gm().GameOver = 1;
        f.Step();
        ASSERT_EQ(Panels(Screen()), kComplete);
    }
    bool Offered() { return Btn("Btn_Triple") != nullptr; }
    int Paid() {
        int n = 0;
        // Counts lines that begin with the payment text. Calling rfind with position 0 tests the
        // start of the line, so other messages such as "Triple: no video to show" are not counted.
        for (const auto& line : f.log.Lines()) n += line.second.rfind("Triple: +", 0) == 0;
        return n;
    }
};

TEST_F(TripleTest, TheSummaryShowsTheRunAndAWatchedVideoTriplesItsCoinsOnce) {
    FileAnalytics sink({f.dataDir, ""});
    // The sink is a local object registered by pointer. It is set before the tracker is created
    // and unregistered at the end of the test, before it goes out of scope.
    SetAnalyticsSdk(&sink);
    StartWithAds();
    GameObject::Create("AnalyticsTracker")->AddComponent<AnalyticsTracker>();
    Complete();
    EXPECT_EQ(TextOf(Screen(), "PickedValue"), "9");
    EXPECT_EQ(TextOf(Screen(), "BlockText"), "Landed on the 10 block");
    EXPECT_EQ(TextOf(Screen(), "BlockValue"), "+10");
    EXPECT_EQ(TextOf(Screen(), "TotalValue"), "100");
    ASSERT_TRUE(Offered());
    // The run earned 9 + 10 = 19 coins, which are already in the total. Tripling them means adding
    // twice that amount again, 38, so the total goes from 100 to 138.
    EXPECT_EQ(ScreenObjs()->TripleExtra(), 38);

    Btn("Btn_Triple")->Click();
    auto video = net->LastRewarded();
    ASSERT_TRUE(video->State().showing);
    EXPECT_FALSE(Offered()) << "one video at a time";
    OnOtherThread([&] {
        video->EarnReward();
        video->Close();
    });
    const double t = RunUntil([&] { return Paid() > 0; }, 1);
    EXPECT_NEAR(t, 0.1, kDt * 2.01);
    EXPECT_EQ(gm().CoinsTotal, 138);
    // The stored balance is checked as well as the one in memory, because the next level starts
    // from what was saved.
    EXPECT_EQ(f.prefs->GetInt(GameManager::CoinsKey()), 138);
    EXPECT_EQ(TextOf(Screen(), "TotalValue"), "138");
    EXPECT_TRUE(ScreenObjs()->TriplePaid());

    // Once per level: no second offer, a second press and a repeated reward do nothing.
    f.RunFrames(10);
    EXPECT_FALSE(Offered());
    const int shows = net->LastRewarded()->State().showCalls;
    ScreenObjs()->TripleShow();
    ScreenObjs()->TripleReward2();
    f.RunFrames(10);
    EXPECT_EQ(net->LastRewarded()->State().showCalls, shows);
    EXPECT_EQ(Paid(), 1);
    EXPECT_EQ(gm().CoinsTotal, 138);

    std::ifstream in(sink.FilePath());
    // Each matching line overwrites the one before, so design ends up as the last event in the
    // file. The reward must therefore be the latest event sent, with the 38 coins that were added
    // and not the new total.
    std::string line, design;
    while (std::getline(in, line))
        if (line.find(R"("event")") != std::string::npos) design = line;
    EXPECT_NE(design.find(R"("event":"Reward:TripleCoins:00001","value":38)"), std::string::npos) << design;
    SetAnalyticsSdk(nullptr);
}

TEST_F(TripleTest, AVideoThatClosesOrCannotShowPaysNothingAndLeavesTheOffer) {
    StartWithAds();
    Complete();
    // The controller waits a moment after a close for a reward the network sends late.
    const int grace = static_cast<int>(Ads::AdsDisplay::kLateRewardGraceSeconds / kDt) + 3;
    struct Case {
        const char* what;
        std::function<void(AdSdk::ScriptedRewarded&)> act;
        int framesBetween;  // between the close and a reward reported after it; -1: none
    };
    const Case cases[] = {
        {"closed before its end", [](AdSdk::ScriptedRewarded& v) { v.Close(); }, -1},
        {"failed to show", [](AdSdk::ScriptedRewarded& v) { v.FailToShow(); }, -1},
        {"rewarded after the wait for it", [](AdSdk::ScriptedRewarded& v) { v.Close(); }, grace},
    };
    // All cases run on one completed screen, so each also proves that the one before left the
    // offer usable. In the third, the reward arrives a few frames after the grace period has ended
    // and must not be paid.
    for (const Case& c : cases) {
        ASSERT_TRUE(RunUntil([&] { return Offered(); }, 1) >= 0) << c.what << ": the offer is back";
        Btn("Btn_Triple")->Click();
        auto video = net->LastRewarded();
        OnOtherThread([&] { c.act(*video); });
        if (c.framesBetween >= 0) {
            f.RunFrames(c.framesBetween);
            OnOtherThread([&] { video->EarnReward(); });
        }
        f.RunFrames(10);
        EXPECT_EQ(gm().CoinsTotal, 100) << c.what;
        EXPECT_EQ(Paid(), 0) << c.what;
        EXPECT_FALSE(ScreenObjs()->TriplePaid()) << c.what;
    }
    EXPECT_TRUE(f.log.Contains("Triple: the video closed without its reward"));
    // A reward reported just after the close still counts, once.
    ASSERT_TRUE(RunUntil([&] { return Offered(); }, 1) >= 0);
    Btn("Btn_Triple")->Click();
    auto video = net->LastRewarded();
    // The same two calls as in the last case, but with no frames between them. The reward falls
    // inside the grace period and is paid: 100 + 38 = 138.
    OnOtherThread([&] {
        video->Close();
        video->EarnReward();
    });
    // Covers the whole grace period plus the 0.1 s before the payment, with time to spare for a
    // second payment to show up if there were one.
    f.RunFrames(grace + 10);
    EXPECT_EQ(gm().CoinsTotal, 138);
    EXPECT_EQ(Paid(), 1);
    EXPECT_FALSE(Offered());
}

TEST_F(TripleTest, WithoutAVideoTheOfferWaitsAndPaysNothing) {
    StartWithAds([](AdSdk::ScriptedAds& n) { n.fill = false; });
    Complete();
    f.RunFrames(3);
    EXPECT_FALSE(Offered());
    // Calls the handler directly, since the hidden button cannot be found and clicked. The handler
    // has to check for a video itself and not rely on the button's state.
    ScreenObjs()->TripleShow();  // pressed anyway (a script, a stale button)
    f.RunFrames(10);
    EXPECT_EQ(gm().CoinsTotal, 100);
    EXPECT_TRUE(f.log.Contains("Triple: no video to show"));
    for (const auto& v : net->Rewardeds()) EXPECT_EQ(v->State().showCalls, 0);
    // The level goes on as always.
    ASSERT_NE(Btn("Btn_Next"), nullptr);
}

TEST_F(TripleTest, ARewardJustBeforeNextIsPaidBeforeTheLevelGoes) {
    StartWithAds();
    Complete();
    Btn("Btn_Triple")->Click();
    auto video = net->LastRewarded();
    OnOtherThread([&] {
        video->EarnReward();
        video->Close();
    });
    f.Step();  // the reward reaches the screen; its payment is 0.1 s away
    ASSERT_EQ(Paid(), 0);
    // Leaving the level settles the reward at once instead of waiting out the 0.1 s. The delayed
    // payment belongs to this screen and would be lost when the scene is replaced.
    ScreenObjs()->NextLvl_Do();
    EXPECT_EQ(Paid(), 1);
    EXPECT_EQ(f.prefs->GetInt(GameManager::CoinsKey()), 138);
}

TEST_F(ScreensTest, AScreenGoneWhileItsInterstitialIsUpIgnoresTheLateClose) {
    StartWithAds();
    ads->AdsTimer = -1;
    FailRun();
    auto inter = net->LastInterstitial();
    ASSERT_GT(RunUntil([&] { return inter->State().showing; }), 0);
    Ref<GameObject> screen = Screen();
    GameObject::Destroy(screen.Get());
    // Runs past the point at which a live screen would have given up on the ad and logged its
    // warning. The missing warning shows that the wait ended with the screen.
    f.RunSeconds(UI_Objs::kInterstitialSilenceLimit + 1);
    ASSERT_FALSE(screen);
    EXPECT_FALSE(f.log.Contains(LogLevel::Warning, "Interstitial")) << "its watch on the ad went with it";
    OnOtherThread([&] { inter->Close(); });
    f.RunFrames(10);
    EXPECT_NE(net->LastInterstitial(), inter) << "the controller loads the next one";
    EXPECT_EQ(UI::FindButton("Btn_Watch"), nullptr) << "no offer from a screen that is gone";
}

// ---------------------------------------------------------------- effects and timers

namespace {

// These components need no level, so the tests use a bare engine without the game fixture. Its
// RunUntil keeps the rules of the one above: a frame first, then the check, with -1 when the limit
// in game time is reached.
class EffectsTest : public ::testing::Test {
protected:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kDt);
    }
    double RunUntil(const std::function<bool()>& done, double limit = 10) {
        const double start = engine.time.time;
        while (engine.time.time - start < limit) {
            engine.Frame(kDt);
            if (done()) return engine.time.time - start;
        }
        return -1;
    }
    Engine engine;
};

}  // namespace

TEST_F(EffectsTest, FadeTextFadesInEachTimeItIsShown) {
    GameObject* obj = GameObject::Create("praise");
    TextLabel* label = obj->AddComponent<TextLabel>("NICE!");
    obj->AddComponent<FadeText>();
    // The label is already nearly transparent before the first frame, so the text does not flash
    // up at full strength when it is shown.
    EXPECT_LT(label->color.a, 0.2f);
    Frames(3);
    EXPECT_NEAR(label->color.a, 0.5f, 0.14f);
    Frames(10);
    EXPECT_EQ(label->color.a, 1.0f);
    // Switching the object off and on again is how a text gets reused. The fade must start over
    // each time it is shown, not just once after creation.
    obj->SetActive(false);
    obj->SetActive(true);
    EXPECT_LT(label->color.a, 0.2f) << "from transparent again";
    Frames(10);
    EXPECT_EQ(label->color.a, 1.0f);
}

TEST_F(EffectsTest, FadeObjFadesThenHidesOrRemovesWhatItShould) {
    struct Case {
        bool objOff, objDestr, parentDestr, withParent;
        bool parentGone, objGone, objActive;
    };
    // The first two rows have the same flags and differ in the parent: with a holder, the holder
    // is destroyed and takes the piece along; without one, the piece destroys itself. The last row
    // has no flag set, so the piece stays active but fully transparent.
    const Case cases[] = {
        {false, true, true, true, true, true, false},     // parent goes, taking the object with it
        {false, true, true, false, false, true, false},   // no parent: the object itself
        {false, true, false, true, false, true, false},   // object only
        {true, false, false, true, false, false, false},  // hidden, transparent, still there
        {false, false, false, true, false, false, true},  // faded only
    };
    // Green is 0.5 so that a fade touching more than alpha would be noticed. The pieces share this
    // material, and its alpha of 1 at the end shows that each faded a copy of its own.
    MaterialRef shared = Material::Make("confetti", Color{1, 0.5f, 0.25f, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.objOff << c.objDestr << c.parentDestr << c.withParent);
        GameObject* parent = c.withParent ? GameObject::Create("holder") : nullptr;
        GameObject* obj = GameObject::Create("piece", parent);
        MeshRenderer* mr = obj->AddComponent<MeshRenderer>(MeshKind::Box, shared);
        FadeObj* fade = obj->AddComponent<FadeObj>();
        fade->ObjOff = c.objOff;
        fade->ObjDestr = c.objDestr;
        fade->ParentDestr = c.parentDestr;
        Ref<GameObject> p = parent, o = obj;
        const double start = engine.time.time;
        Frames(1);
        // Nothing for FadeTime (1 s), then alpha falls linearly over FadeSpeed (1.25 s).
        ASSERT_GT(RunUntil([&] { return mr->Material()->GetColor().a < 1.0f; }), 0);
        EXPECT_NEAR(engine.time.time - start, 1.0 + kDt, kDt * 1.01);
        // The Ref is tested first because mr belongs to the object: once the piece is destroyed,
        // the pointer must not be followed, and the short circuit prevents that. The other two
        // conditions cover a piece that is hidden or just left transparent.
        const double faded =
            RunUntil([&] { return !o || !o->ActiveSelf() || mr->Material()->GetColor().a == 0.0f; });
        EXPECT_NEAR(engine.time.time - start, 1.0 + 1.25 + kDt, kDt * 2.01);
        (void)faded;
        Frames(1);
        // Without a holder, p is null from the beginning, so a false Ref is expected there even
        // though no parent was destroyed.
        EXPECT_EQ(!p, c.parentGone || !c.withParent);
        EXPECT_EQ(!o, c.objGone);
        if (o) {
            EXPECT_EQ(o->ActiveSelf(), c.objActive);
            EXPECT_EQ(mr->Material()->GetColor().a, 0.0f);
            EXPECT_EQ(mr->Material()->GetColor().g, 0.5f) << "only the alpha fades";
        }
        // Removes what the case left behind, so the next one starts without an old holder or
        // piece.
        if (p) GameObject::Destroy(p.Get());
        if (o) GameObject::Destroy(o.Get());
        Frames(1);
    }
    EXPECT_EQ(shared->GetColor().a, 1.0f) << "the shared material is left alone";
}

TEST_F(EffectsTest, DestroyTimerRemovesItsObjectAfterItsTimeInGameTime) {
    GameObject* plain = GameObject::Create("plain");
    plain->AddComponent<Destroy_Timer>();
    GameObject* quick = GameObject::Create("quick");
    // The field is changed after the component is added but before its first frame, and the new
    // value counts. The plain object keeps its default of 2.5 s.
    quick->AddComponent<Destroy_Timer>()->Timer = 1;
    GameObject::Create("child", quick);
    Ref<GameObject> a = plain, b = quick;
    const double start = engine.time.time;
    EXPECT_NEAR(RunUntil([&] { return !b; }), 1.0 + kDt, kDt * 1.01);
    ASSERT_TRUE(a);
    // A paused game holds the timer.
    Time::SetTimeScale(0);
    Frames(60);
    EXPECT_TRUE(a);
    Time::SetTimeScale(1);
    RunUntil([&] { return !a; });
    // The 60 paused frames add nothing to game time, so the object still goes 2.5 s after its
    // start by that clock, plus a frame. A timer counting frames or real time would have ended
    // during the pause or too early after it.
    EXPECT_NEAR(engine.time.time - start, 2.5 + kDt, kDt * 1.01);
}
