// The failure flow end to end on the game's own scene, headless, with the house ad network
// acting on its own (as tints --headless runs it): a failed run on level 1, the continue
// offer, the watched video, the continued run, a second failure, the failed panel, the
// restart, and what analytics.jsonl holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ads/AdsDisplay.h"
#include "app/CommandLine.h"
#include "app/GameSetup.h"
#include "app/RunSession.h"
#include "game/GameManager.h"
#include "platform/AdSdk.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"
#include "platform/HouseAds.h"
#include "platform/Log.h"
#include "support/GameFixture.h"

#include <unistd.h>

namespace tints {
namespace {

namespace fs = std::filesystem;

constexpr float kDt = 1.0f / 30.0f;
const Vec2 kCentre{0.5f, 0.5f};

// Centre blocks within this distance ahead make the player hold: the pair twists into
// them (it needs about 5 units to come together).
constexpr float kHoldAhead = 8;

bool PanelShown(const GameManager& gm, const char* panel) {
    const GameObject* screen = gm.UI_canvas.Get();
    const GameObject* p = screen ? screen->FindDescendant(panel) : nullptr;
    return p && p->ActiveSelf();
}

void CollectActive(const GameObject& obj, const char* name, std::vector<float>& zs) {
    if (!obj.ActiveSelf()) return;
    if (obj.Name() == name) zs.push_back(obj.Position().z);
    for (const auto& child : obj.Children()) CollectActive(*child, name, zs);
}

bool CentreBlockAhead(const GameManager& gm) {
    if (!gm.BG_Parent) return false;
    std::vector<float> zs;
    CollectActive(*gm.BG_Parent, "obstacle_block", zs);
    for (float z : zs)
        if (z - gm.PairZ() > 0 && z - gm.PairZ() < kHoldAhead) return true;
    return false;
}

// A player who runs into everything the level puts in the way, as far as the tutorial
// lets them: holding when a centre block is just ahead, letting go otherwise (the pair at
// rest meets the side blocks), touching to start a run. A prompt that holds the game is
// answered with the least it takes: letting go for "release", a quick tap for "hold".
// The tap ends the prompt without holding, so the game moves on one step and asks again:
// tapping through the prompt's stretch of road keeps the pair apart up to the side block.
void Act(Engine& engine, const GameManager& gm) {
    InputState& in = engine.input;
    if (engine.time.timeScale <= 0) {
        if (in.pointerHeld) {
            in.Release(kCentre);
        } else {
            in.Press(kCentre);
            in.Release(kCentre);
        }
        return;
    }
    if (gm.GameOver != 0) return;  // a screen decides now
    const bool hold = gm.Moving == -1 || gm.IntroAnim < 10 || CentreBlockAhead(gm);
    if (hold && !in.pointerHeld) in.Press(kCentre);
    if (!hold && in.pointerHeld) in.Release(kCentre);
}

// "key":"text" of one analytics line (the texts hold no escapes); nullopt when absent.
std::optional<std::string> Field(const std::string& line, const std::string& key) {
    const std::string start = "\"" + key + "\":\"";
    const size_t at = line.find(start);
    if (at == std::string::npos) return std::nullopt;
    const size_t from = at + start.size();
    return line.substr(from, line.find('"', from) - from);
}

struct Failure {
    double t = 0;         // the frame whose update turned the end state into the screen
    float pairZ = 0;      // where the pair stands
    float recordedZ = 0;  // the ground position recorded while playing, before the back offset
    float finDist = 0;
    float progress = 0;   // pair z / finish distance
    int distance = 0;
    std::string obstacle;  // the collider that ended the run
};

class ScreenFlow : public ::testing::Test {
protected:
    void SetUp() override {
        testing::GameFixture::ResetProcessStatics();
        dir = fs::temp_directory_path() / ("tints-flow-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(ScreenFlow, FailureOnLevelOneIsContinuedOnceByAVideoThenRestarted) {
    // The only scripted act: the watch control, pressed once it is offered.
    std::ofstream(dir / "finger.txt") << "0 click Btn_Watch\n";
    const ParseResult parsed =
        ParseCommandLine(std::vector<std::string>{"--headless", "--level", "1", "--seconds", "120", "--data-dir",
                                                  (dir / "data").string(), "--input", (dir / "finger.txt").string()});
    ASSERT_TRUE(parsed.ok()) << parsed.error;

    LogCapture log;
    std::vector<Failure> fails;
    double offerAt = -1, videoAt = -1, continueAt = -1, failedPanelAt = -1, restartAt = -1;
    float continueZ = 0;
    int introAfterContinue = 100;  // lowest IntroAnim between the continue and the next failure
    bool offeredTwice = false, interstitialShown = false;
    float failedEnd = 0;
    bool restartedAtTheStart = false;
    std::string endNotes;
    {
        // The house network would outlive the run into other tests, even one cut short.
        struct Uninstall {
            ~Uninstall() { AdSdk::Install(nullptr); }
        } uninstall;
        RunSession session;
        std::string error;
        ASSERT_TRUE(session.Open(parsed.options, error)) << error;
        GameSetup setup;
        Engine engine;
        ASSERT_TRUE(SetUpGame(parsed.options, engine, setup, error)) << error;
        auto frame = [&] {
            session.BeforeFrame(engine, kDt);
            engine.Frame(kDt);
            session.AfterFrame(engine);
        };
        // The configuration comes from a file through the HTTP worker: wait for the house
        // video before the first touch, giving a slow machine wall time rather than game time.
        for (int i = 0; i < 1500 && !Ads::AdsDisplay::RewardedAdReady(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(Ads::AdsDisplay::RewardedAdReady()) << "the house network never loaded its video";
        ASSERT_LT(engine.time.time, 20) << "the interstitial cooldown must not run out in this run";

        size_t logSeen = log.Lines().size();
        int prevGameOver = 0;
        while (restartAt < 0 && engine.time.time < 100 && !session.Failed()) {
            const GameManager& gm = *GameManager::instance;
            const double before = engine.time.time;  // a click in this frame acts at this time
            Act(engine, gm);
            frame();
            const GameManager& now = *GameManager::instance;  // a reset keeps the record
            const double t = engine.time.time;
            if (now.GameOver == 20 && prevGameOver != 20 && now.c_HP < 0) {
                fails.push_back(Failure{t, now.PairZ(), now.tempPos.z + now.Gameover_BackOffset, now.finDist,
                                        now.PairZ() / now.finDist, GameManager::Distance_S, now.hitObs.Name()});
            }
            prevGameOver = now.GameOver;
            const bool offer = PanelShown(now, "uAd");
            if (fails.size() == 1 && offer && offerAt < 0) offerAt = t;
            if (fails.size() == 2 && offer) offeredTwice = true;
            AdSdk::HouseOverlay overlay;
            if (AdSdk::HouseAds* house = AdSdk::HouseAds::Current()) house->Overlay(overlay);
            if (videoAt < 0 && overlay.kind == AdSdk::HouseOverlay::Kind::Rewarded) videoAt = before;
            interstitialShown |= overlay.kind == AdSdk::HouseOverlay::Kind::Interstitial;
            if (fails.size() == 2 && failedPanelAt < 0 && PanelShown(now, "uFailed")) failedPanelAt = t;
            if (continueAt >= 0 && fails.size() == 1) introAfterContinue = std::min(introAfterContinue, now.IntroAnim);
            for (; logSeen < log.Lines().size(); ++logSeen) {
                const std::string& line = log.Lines()[logSeen].second;
                if (line == "LvlContinue") {
                    continueAt = t;
                    continueZ = now.PairZ();
                }
                if (line == "LvlRes" && fails.size() == 2) {
                    restartAt = t;
                    restartedAtTheStart = now.GameOver == 0 && std::fabs(now.PairZ() - now.StartPos) < 1e-4f &&
                                          PanelShown(now, "uIntro");
                }
            }
        }
        endNotes = session.EndNotes();
        failedEnd = GameManager::instance->FailedEnd_Duration;
    }

    ASSERT_EQ(fails.size(), 2u) << log.Text();
    EXPECT_EQ(endNotes, "") << "the click on Btn_Watch happened";
    EXPECT_FALSE(interstitialShown) << "the cooldown has not run out";
    for (const Failure& f : fails) EXPECT_NEAR(f.recordedZ, f.pairZ, 0.5f) << "the hit stops the pair";

    // The offer, 1.5 s after the failure; the video, watched to its end; the continue.
    EXPECT_NEAR(offerAt - fails[0].t, 1.5, 1e-4);
    EXPECT_NEAR(videoAt, offerAt, 1e-6) << "the click comes as soon as the offer shows";
    EXPECT_GE(continueAt - videoAt, AdSdk::HouseAds::kRewardedLength + 0.1 - 1e-4);
    EXPECT_LE(continueAt - videoAt, AdSdk::HouseAds::kRewardedLength + 0.1 + 3.01 * kDt);
    EXPECT_NEAR(continueZ, fails[0].recordedZ - 17, 1e-3);
    EXPECT_GE(introAfterContinue, 10) << "a continued run plays no intro";
    EXPECT_GT(fails[1].t, continueAt);

    // The second failure of the level: no offer, the failed panel, then the restart.
    EXPECT_FALSE(offeredTwice);
    EXPECT_NEAR(failedPanelAt - fails[1].t, 1.5, 1e-4);
    EXPECT_GE(restartAt - failedPanelAt, failedEnd - 1e-4);
    EXPECT_LE(restartAt - failedPanelAt, failedEnd + 2.01 * kDt);
    EXPECT_TRUE(restartedAtTheStart) << "the level starts over with its intro";
    int resets = 0, continues = 0;
    for (const auto& line : log.Lines()) {
        resets += line.second == "LvlRes";
        continues += line.second == "LvlContinue";
    }
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(continues, 1);

    std::vector<std::string> lines;
    {
        std::ifstream in(dir / "data" / "analytics.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u);
    const char* statuses[] = {"start", "fail", "undefined", "fail", "start"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(Field(lines[i], "status").value_or("-"), statuses[i]) << lines[i];
        EXPECT_EQ(Field(lines[i], "progression01").value_or("-"), Version()) << lines[i];
        EXPECT_TRUE(Field(lines[i], "time")) << lines[i];
        EXPECT_EQ(lines[i].find("\"score\""), std::string::npos) << lines[i];
    }
    for (size_t i : {0u, 4u}) {
        EXPECT_EQ(Field(lines[i], "progression02").value_or("-"), "00001");
        EXPECT_FALSE(Field(lines[i], "progression03"));
    }
    // The numbers as the game had them: the failure's own, and for the continue the pair's
    // new place with the distance reached before.
    const std::regex failForm(R"(Progress_([-0-9.e+]+) Distance_(-?[0-9]+))");
    const std::regex continueForm(R"(Continue From AdProgress_([-0-9.e+]+)Distance_(-?[0-9]+))");
    struct Expect {
        size_t line;
        const std::regex& form;
        float progress;
        int distance;
        std::string obstacle;
    };
    const Expect expects[] = {
        {1, failForm, fails[0].progress, fails[0].distance, fails[0].obstacle},
        {2, continueForm, continueZ / fails[0].finDist, fails[0].distance, fails[0].obstacle},
        {3, failForm, fails[1].progress, fails[1].distance, fails[1].obstacle},
    };
    for (const Expect& e : expects) {
        const std::string progress = Field(lines[e.line], "progression02").value_or("");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(progress, m, e.form)) << progress;
        EXPECT_NEAR(std::stod(m[1].str()), e.progress * 100, 1e-3) << progress;
        EXPECT_EQ(std::stoi(m[2].str()), e.distance) << progress;
        EXPECT_EQ(Field(lines[e.line], "progression03").value_or("-"), "HitObstacle_" + e.obstacle);
        EXPECT_EQ(e.obstacle.rfind("obstacle", 0), 0u) << e.obstacle;
    }
}

}  // namespace
}  // namespace tints
