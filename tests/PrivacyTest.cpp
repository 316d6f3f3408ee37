// Consent for personalised ads and analytics: the first start asks before any ad or
// analytics request, the answers are kept, the Privacy entry changes them, the ad
// requests carry them and analytics stops with them; headless runs take --consent.
#include "privacy/Consent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ads/AdSettings.h"
#include "ads/AdsDisplay.h"
#include "app/CommandLine.h"
#include "app/GameSetup.h"
#include "content/DefaultScene.h"
#include "game/GameManager.h"
#include "platform/AdSdk.h"
#include "platform/Analytics.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/ScriptedAds.h"
#include "platform/UI.h"
#include "screens/ConsentDialog.h"
#include "support/GameFixture.h"

#include <unistd.h>

namespace tints {
namespace {

namespace fs = std::filesystem;

// Each row goes through Consent::Parse by itself; the two ParseCommandLine calls at the end then
// check that the same text arrives through the --consent flag and that a bad value becomes an
// error naming the flag.
TEST(ConsentFlag, ReadsBothAnswersInEitherOrderAndNamesWhatIsWrong) {
    struct Case {
        const char* text;
        bool ok;
        ConsentChoice want;
        const char* why;  // part of the message when not ok
    };
    const Case cases[] = {
        {"ads=1,analytics=1", true, {true, true}, ""},
        {"ads=0,analytics=1", true, {false, true}, ""},
        {"analytics=0,ads=1", true, {true, false}, ""},
        {"ads=0,analytics=0", true, {false, false}, ""},
        {"ads=1", false, {}, "analytics is missing"},
        {"analytics=1", false, {}, "ads is missing"},
        {"ads=2,analytics=1", false, {}, "'ads=2'"},
        {"ads=yes,analytics=1", false, {}, "'ads=yes'"},
        {"ads=1,ads=0", false, {}, "ads is given twice"},
        {"ads=1,analytics=1,x=1", false, {}, "'x=1'"},
        {"ads=1;analytics=1", false, {}, "is not"},
        {"", false, {}, "is not"},
    };
    for (const Case& c : cases) {
        // Both answers start as the opposite of what the row wants, so a Parse that returns true
        // without filling in a field fails the comparison. For want {false, true} the start is
        // {true, false}.
        ConsentChoice got{!c.want.personalisedAds, !c.want.analytics};
        std::string why;
        EXPECT_EQ(Consent::Parse(c.text, got, why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.text;
        } else {
            // A fragment is enough: the message has to name the offending part, while the wording
            // around it stays free.
            EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
        }
    }
    const ParseResult bad = ParseCommandLine(std::vector<std::string>{"--headless", "--consent", "ads=1"});
    EXPECT_NE(bad.error.find("--consent"), std::string::npos) << bad.error;
    // The value contains equals signs itself, so just the first one may separate flag from value:
    // "--consent=ads=0,analytics=1" has to yield "ads=0,analytics=1".
    const ParseResult good = ParseCommandLine(std::vector<std::string>{"--headless", "--consent=ads=0,analytics=1"});
    ASSERT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(good.options.consent, (ConsentChoice{false, true}));
}

// Runs the real service setup for each argument list and compares the consent in force, and
// whether analytics is on, with the row.
TEST(ConsentFlag, AHeadlessRunWithoutTheFlagCountsAsYesAWindowRunAsks) {
    testing::GameFixture::ResetProcessStatics();
    const fs::path dir = fs::temp_directory_path() / ("tints-consent-flag-" + std::to_string(::getpid()));
    struct Case {
        std::vector<std::string> args;
        std::optional<ConsentChoice> want;
    };
    // The rows share one data folder and run in order. The last expects no answer although the
    // four before it had one, so an answer that comes from the run's options must neither be
    // stored in the folder nor linger into the next setup.
    const Case cases[] = {
        {{"--headless"}, ConsentChoice{true, true}},
        {{"--headless", "--consent", "ads=0,analytics=0"}, ConsentChoice{false, false}},
        {{"--headless", "--consent", "ads=1,analytics=0"}, ConsentChoice{true, false}},
        {{"--consent", "ads=0,analytics=1"}, ConsentChoice{false, true}},
        {{}, std::nullopt},  // a window run with nothing stored: the dialog will ask
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // These arguments also keep args.front() valid in the messages below: for the empty row it
        // is "--data-dir".
        args.insert(args.end(), {"--data-dir", dir.string(), "--no-ads"});
        const ParseResult parsed = ParseCommandLine(args);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        Engine engine;
        GameSetup setup;
        SetUpServices(parsed.options, setup);
        EXPECT_EQ(Consent::Current(), c.want) << args.front();
        // No answer has to count as analytics off: with want empty the right side is false, the
        // same as for an explicit no.
        EXPECT_EQ(setup.analytics->Enabled(), c.want && c.want->analytics) << args.front();
    }
    Consent::ResetForTests();
    fs::remove_all(dir);
}

// An analytics sink that keeps what it is told.
class RecordingSdk final : public AnalyticsSdk {
public:
    void Initialize(std::string_view) override {}
    void ProgressionEvent(ProgressionStatus status, std::string_view, std::string_view, std::string_view,
                          std::optional<int>) override {
        // Just the status is kept, because the tests look at how many events arrived and not at
        // what they were about.
        events.push_back(StatusName(status));
    }
    // Calls are appended rather than overwritten, so back() is the state last told to the sink and
    // an empty list means it was never told.
    void SetEnabled(bool on) override { enabled.push_back(on); }
    std::vector<std::string> events;
    std::vector<bool> enabled;
};

// The game's own scene with the ad controller on a scripted network and the tracker on a
// recording sink, as a window run starts it: no answers given on the command line.
class ConsentFlow : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tints-consent-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetAnalyticsSdk(&sdk);
    }
    // The game is shut down first, while the network and the sink are still installed. The sink is
    // then unhooked because SetAnalyticsSdk was given the address of a fixture member, which dies
    // with the fixture.
    void TearDown() override {
        Quit();
        AdSdk::Install(nullptr);
        SetAnalyticsSdk(nullptr);
        Consent::ResetForTests();
        fs::remove_all(dir);
    }
    // The engine holds a plain pointer to the store, so it has to go before prefs. Safe to call
    // with nothing launched, as the first Launch does.
    void Quit() {
        if (engine) engine->Clear();
        engine.reset();
        prefs.reset();
    }
    // Plays a restart of the program: statics, engine, network and store are made anew, and the
    // answers can come back just through prefs.txt in dir. The recording sink and the log are not
    // cleared, so their contents add up over several launches.
    void Launch() {
        Quit();
        testing::GameFixture::ResetProcessStatics();
        Consent::SetRunChoice(std::nullopt);
        Ads::AdSettings settings;
        settings.serverIp = "";
        Ads::ApplyAdSettings(settings);  // the shipped configuration, from the assets
        net = std::make_shared<AdSdk::ScriptedAds>();
        // Has to be installed before the scene loads and its frames run. Being new for each
        // launch, its counts and ad lists cover the current start alone.
        AdSdk::Install(net);
        engine = std::make_unique<Engine>();
        prefs = std::make_unique<PreferenceStore>(dir / "prefs.txt");
        engine->prefs = prefs.get();
        ContentOptions o;
        o.assetsDir = std::string(TINTS_SOURCE_DIR) + "/assets";
        o.forceLevel = 1;
        RegisterGameScene(*engine, o);
        engine->LoadSceneNow(kGameSceneName);
        Frames(3);
    }
    // Frames with a little wall time each: the configuration comes through the HTTP worker.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->Frame(kDt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The condition is tested before the first frame, so nothing runs if it already holds. The
    // limit of 3000 frames is 100 seconds of game time and at least 6 seconds of real time; after
    // that the result is false.
    bool FramesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) Frames(1);
        return done();
    }
    // The click is delivered straight to the button; the press in the middle of the screen only
    // has a finger down around it and is not aimed at the button. A failed ASSERT here leaves Tap,
    // not the calling test.
    void Tap(const char* name) {
        Button* b = UI::FindButton(name);
        ASSERT_NE(b, nullptr) << name << " is not shown";
        engine->input.Press({0.5f, 0.5f});
        EXPECT_TRUE(b->Click());
        Frames(1);
        engine->input.Release({0.5f, 0.5f});
        Frames(1);
    }
    // Looked up afresh on each call, since a launch replaces the scene. Needs a launched game,
    // because GameManager::instance is used unchecked; a missing canvas or dialog gives null.
    ConsentDialog* Dialog() const {
        GameObject* screen = GameManager::instance->UI_canvas.Get();
        GameObject* d = screen ? screen->FindDescendant("uConsent") : nullptr;
        return d ? d->GetComponent<ConsentDialog>() : nullptr;
    }
    bool DialogShown() const { return Dialog() && Dialog()->IsOpen() && Dialog()->Object().ActiveSelf(); }
    bool AdsUp() const { return Ads::AdsDisplay::RewardedAdReady(); }
    // Every load the network was asked for so far asks for non-personalised ads (or none does).
    bool AllLoads(bool nonPersonalised) const {
        int loads = 0;
        // A match adds 1 and a mismatch takes away 1000, so one wrong request sinks the sum: three
        // right and one wrong give -997. With no ads at all the sum is 0, which also counts as
        // false. Each ad is judged by its latest request.
        for (const auto& b : net->Banners()) loads += b->State().lastRequest.nonPersonalizedAds == nonPersonalised ? 1 : -1000;
        for (const auto& i : net->Interstitials()) loads += i->State().lastRequest.nonPersonalizedAds == nonPersonalised ? 1 : -1000;
        for (const auto& r : net->Rewardeds()) loads += r->State().lastRequest.nonPersonalizedAds == nonPersonalised ? 1 : -1000;
        return loads > 0;
    }
    // Returns the total number of events recorded so far by the fixture, not those of this reset,
    // so callers compare it with an earlier total.
    int LevelResets() {
        engine->input.PressKey(Key::Backspace);
        Frames(1);
        engine->input.ReleaseKey(Key::Backspace);
        Frames(1);
        return static_cast<int>(sdk.events.size());
    }

    // One step of game time: Frames(30) is a second for the game but can pass in far less real
    // time.
    static constexpr float kDt = 1.0f / 30.0f;
    LogCapture log;
    fs::path dir;
    RecordingSdk sdk;
    std::shared_ptr<AdSdk::ScriptedAds> net;
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<Engine> engine;
};

// Walks one player through four states: unanswered, then ads no and analytics yes, the same after
// a restart, both yes through the settings, and finally both no.
TEST_F(ConsentFlow, TheFirstStartAsksBeforeAnyRequestAndTheAnswerIsKeptAndChangeable) {
    Launch();
    ASSERT_TRUE(DialogShown());
    EXPECT_TRUE(Dialog()->AdsRow());
    EXPECT_TRUE(Dialog()->AnalyticsRow());
    // A second of a player's finger on the dialog: no run, no ad, no event.
    engine->input.Press({0.5f, 0.1f});
    Frames(30);
    engine->input.Release({0.5f, 0.1f});
    Frames(30);
    EXPECT_EQ(GameManager::instance->Moving, -1);
    EXPECT_EQ(net->InitializeCalls(), 0);
    EXPECT_TRUE(net->Banners().empty() && net->Interstitials().empty() && net->Rewardeds().empty());
    EXPECT_TRUE(sdk.events.empty()) << "the level start of the first frame is not recorded";

    // No to personalised ads, yes to analytics.
    Tap("Btn_ConsentAds");
    EXPECT_FALSE(Dialog()->AdsRow());
    Tap("Btn_ConsentAccept");
    EXPECT_FALSE(DialogShown());
    // The default of -1 tells a stored no, which is 0, from a key that was never written.
    EXPECT_EQ(prefs->GetInt(Consent::AdsKey(), -1), 0);
    EXPECT_EQ(prefs->GetInt(Consent::AnalyticsKey(), -1), 1);
    ASSERT_FALSE(sdk.enabled.empty());
    EXPECT_TRUE(sdk.enabled.back());
    ASSERT_TRUE(FramesUntil([&] { return AdsUp(); })) << "ads start once the player has answered";
    EXPECT_TRUE(AllLoads(true)) << "every ad request says non-personalised";
    // Exactly one: the reset just made. The level start from before the answer must not be
    // delivered late.
    EXPECT_EQ(LevelResets(), 1) << "analytics records from now on";

    // The next start asks nothing and keeps the answers.
    Launch();
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(Consent::Current(), (ConsentChoice{false, true}));
    ASSERT_TRUE(FramesUntil([&] { return AdsUp(); }));
    EXPECT_TRUE(AllLoads(true));

    // Settings, Privacy: yes to personalised ads now; the ads are asked for again, personalised.
    Tap("Btn_Settings");
    Tap("Btn_Privacy");
    ASSERT_TRUE(DialogShown());
    EXPECT_FALSE(Dialog()->AdsRow()) << "the rows show the answers in force";
    EXPECT_TRUE(Dialog()->AnalyticsRow());
    // AllLoads cannot be used after this change, since the same network still lists the earlier
    // non-personalised loads. A grown count shows that a new ad was requested, and the latest ads
    // are then checked singly.
    const size_t loadedBefore = net->Rewardeds().size();
    Tap("Btn_ConsentAds");
    Tap("Btn_ConsentAccept");
    Frames(3);
    EXPECT_TRUE(log.Contains("Ads: personalised ads on"));
    ASSERT_GT(net->Rewardeds().size(), loadedBefore);
    EXPECT_FALSE(net->LastRewarded()->State().lastRequest.nonPersonalizedAds);
    EXPECT_FALSE(net->LastBanner()->State().lastRequest.nonPersonalizedAds);
    EXPECT_NE(UI::FindButton("Btn_Close"), nullptr) << "back in the settings panel";

    // Decline all: analytics stops writing; the sink is told.
    const size_t events = sdk.events.size();
    Tap("Btn_Privacy");
    Tap("Btn_ConsentDecline");
    Tap("Btn_Close");
    EXPECT_NE(UI::FindButton("Btn_Shop"), nullptr) << "back on the intro";
    EXPECT_EQ(prefs->GetInt(Consent::AdsKey(), -1), 0);
    EXPECT_EQ(prefs->GetInt(Consent::AnalyticsKey(), -1), 0);
    EXPECT_FALSE(sdk.enabled.back());
    EXPECT_EQ(LevelResets(), static_cast<int>(events)) << "no event with analytics off";
    EXPECT_TRUE(log.Contains("Ads: personalised ads off"));
}

// An answer counts only when both keys are present and each is 0 or 1; otherwise the dialog has to
// come back and the ad network stay untouched.
TEST_F(ConsentFlow, AHalfStoredOrDamagedAnswerIsAskedAgain) {
    const std::pair<int, int> stored[] = {{1, -1}, {-1, 0}, {2, 1}};  // -1: key missing
    for (auto [ads, analytics] : stored) {
        {
            PreferenceStore p(dir / "prefs.txt");
            // Clears what the previous row left. Without this, the row {-1, 0} would still find
            // ads=1 from the row before and make a complete answer.
            p.DeleteKey(Consent::AdsKey());
            p.DeleteKey(Consent::AnalyticsKey());
            if (ads >= 0) p.SetInt(Consent::AdsKey(), ads);
            if (analytics >= 0) p.SetInt(Consent::AnalyticsKey(), analytics);
        }
        Launch();
        EXPECT_TRUE(DialogShown()) << ads << " " << analytics;
        EXPECT_EQ(net->InitializeCalls(), 0);
    }
    // Comes from the row {2, 1}, the one with a value out of range; the log spans the three
    // launches, so it can be checked after the loop.
    EXPECT_TRUE(log.Contains("is not 0 or 1; asking again"));
}

}  // namespace
}  // namespace tints
