// The game manager's entry points, run state machine, level flow and saved progress.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdsDisplay.h"
#include "game/GameManager.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/Time.h"
#include "support/GameFixture.h"

namespace tints {
namespace {

using testing::GameFixture;

// Level 1 has six r1 rows before its f1, level 2 has two and level 3 has one. The panel counts and
// the finish distance of 60 used below follow from this, so change them together.
constexpr const char* kLevels = "L1#r1/r1/r1/r1/r1/r1/f1#L2#r1/r1/f1#L3#r1/f1#";

// A fixture scene without the screen behaviour, so the counts below see only
// what the game manager itself clones.
void Prepare(GameFixture& f, std::function<void(GameManager&)> configure = {}) {
    // These are only options, so Prepare must run before Build(). What configure sets is in place
    // when the manager is created: with ForceLevel = 3, Level is already 3 as Build() returns.
    f.options.levels = kLevels;
    f.options.screenComponent = false;
    f.options.configure = std::move(configure);
}

// Counts the live clones on the canvas. Destroyed ones are skipped because they can remain among
// the children until the frame ends. Intro and end screens share this name, so the count covers
// both.
int Screens(const GameManager& gm) {
    int n = 0;
    for (const auto& c : gm.Canvas->Children())
        if (!c->IsDestroyed() && c->Name() == "UI_gOver(Clone)") ++n;
    return n;
}

// Compares the whole line, so "LvlRes" is not matched inside a longer message. Each level reset
// logs it once, which lets tests count resets.
int CountLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& line : log.Lines())
        if (line.second == text) ++n;
    return n;
}

// ------------------------------------------------------------------ on create, first frame

TEST(GameCore, OnCreateBindsTheRig) {
    GameFixture f;
    Prepare(f);
    // No frame is run here: the bindings, the saved camera pose and the material setup must be
    // complete once Build() returns. Several parts are found by child index, so reordering the
    // rig's children would break them.
    GameManager& gm = f.Build();
    EXPECT_EQ(GameManager::instance.Get(), &gm);
    EXPECT_EQ(gm.Mesh1.Get(), gm.Char1M->FindChild("Mesh"));
    EXPECT_EQ(gm.SpinChar2.Get(), gm.Mesh2->Child(0));
    EXPECT_EQ(gm.PaintP1.Get(), gm.Mesh1->Child(1));
    EXPECT_EQ(gm.JumpPivot.Get(), gm.PlayerPivot->Child(0));
    EXPECT_EQ(gm.StencilM2.Get(), gm.Char2M->FindChild("Stencil_TrailMask"));
    EXPECT_EQ(gm.cam_defPos, (Vec3{0, 12, -14}));
    EXPECT_NEAR(gm.cam_defRot.x, 35, 1e-3);
    EXPECT_FLOAT_EQ(gm.MoveSpeed_or, 0.01f);
    EXPECT_FLOAT_EQ(gm.LerpEase_orig, 1);
    EXPECT_EQ(Time::TargetFrameRate(), 30);
    EXPECT_EQ(gm.Char1Mat->renderQueue, 3001);
    EXPECT_EQ(gm.Char2bMat->renderQueue, 3005);
    EXPECT_FLOAT_EQ(gm.Char2Mat->GetFloat("_ZWrite2"), 1);
    EXPECT_EQ(gm.coins_Text->text, "0");
}

TEST(GameCore, CameraAngleList) {
    // Entries are split at ';' and numbers at ','. Missing or unreadable numbers count as 0 and a
    // fourth is ignored: "1,2,3;;a,5;7" gives (1,2,3), (0,0,0), (0,5,0) and (7,0,0), so a bad
    // entry keeps its place in the list.
    struct Case {
        const char* text;
        std::vector<Vec3> rots;
    } cases[] = {
        {"0,90;-60,45;0,0;0,-75", {{0, 90, 0}, {-60, 45, 0}, {0, 0, 0}, {0, -75, 0}}},
        {"1,2,3;;a,5;7", {{1, 2, 3}, {0, 0, 0}, {0, 5, 0}, {7, 0, 0}}},
        {"", {{0, 0, 0}}},
        {" 1.5 ,-2,9,9", {{1.5f, -2, 9}}},
    };
    for (const Case& c : cases) {
        GameFixture f;
        Prepare(f, [&](GameManager& gm) { gm.CameraRotations = c.text; });
        f.Build();
        f.RunFrames(1);
        EXPECT_EQ(f.gm().camRots, c.rots) << c.text;
    }
}

TEST(GameCore, FirstFrameBuildsTheLevelAndShowsTheIntro) {
    GameFixture f;
    Prepare(f, [](GameManager& gm) { gm.ForceLevel = 2; });
    GameManager& gm = f.Build();
    // Creation leaves Moving at 0. The first frame resets the level and sets it to -1, the state
    // that waits for a touch.
    EXPECT_EQ(gm.Moving, 0);
    f.RunFrames(1);
    EXPECT_FLOAT_EQ(gm.FovOrig, 55);
    EXPECT_EQ(CountLines(f.log, "LvlRes"), 1);
    EXPECT_EQ(gm.Moving, -1);
    EXPECT_EQ(gm.GameOver, 0);
    EXPECT_EQ(Screens(gm), 1);
    // Level 2 has three rows, and the reward field makes the fourth panel.
    EXPECT_EQ(gm.List_BgPannels.size(), 4u);
    EXPECT_EQ(gm.PlayerPivot->Position(), (Vec3{0, 0.25f, -2.5f}));
    EXPECT_EQ(gm.mCam->Rotation(), Quat::Euler(0, 90, 0));
    EXPECT_EQ(gm.progress_LvlC->text, "2");
    EXPECT_EQ(gm.progress_LvlN->text, "3");
    // -140 is the start of the progress bar; the power bar test below sees its other end at 140.
    EXPECT_FLOAT_EQ(gm.progress_point->LocalPosition().x, -140);
    EXPECT_EQ(gm.Char1Mat->GetColor(), gm.startMat_Trail->GetColor());
    EXPECT_EQ(gm.Char2bMat->GetColor("_EmissionColor"), gm.startMat->GetColor("_EmissionColor"));
    EXPECT_EQ(gm.c_HP, gm.HP);
    ASSERT_NE(gm.JumpPivot->GetComponent<Rigidbody>(), nullptr);
    EXPECT_TRUE(gm.JumpPivot->GetComponent<Rigidbody>()->isKinematic);
}

TEST(GameCore, StartSpeedGrowsWithTheLevelWithinItsClamp) {
    GameFixture f;
    Prepare(f);
    GameManager& gm = f.Build();
    f.RunFrames(1);
    // The speed is 0.16 up to level 151, then gains 0.001 per level until it stops at 0.25. Level
    // 200 gives 0.16 + 49 * 0.001 = 0.209, and level 241 is the first to reach the cap.
    struct Case {
        int level;
        float speed;
    } cases[] = {{1, 0.16f}, {100, 0.16f}, {151, 0.16f}, {152, 0.161f}, {200, 0.209f}, {241, 0.25f}, {500, 0.25f}};
    for (const Case& c : cases) {
        // LvlReset works from the current Level, so the cases need no new scene. Most of these
        // levels lie beyond the three in kLevels, and the reset has to cope with that.
        gm.Level = c.level;
        gm.LvlReset();
        EXPECT_NEAR(gm.MoveSpeed, c.speed, 1e-5) << c.level;
        EXPECT_NEAR(gm.move_targetSpeed, c.speed, 1e-5) << c.level;
        EXPECT_FLOAT_EQ(gm.move_Limits.x, 0.16f);
    }
    // With demoBuild on, the lower limit stayed at 0.16 for each level above. Turned off, it
    // follows the start speed.
    gm.demoBuild = false;
    gm.Level = 200;
    gm.LvlReset();
    EXPECT_NEAR(gm.move_Limits.x, 0.209f, 1e-5);  // the run can no longer slow below its start
}

// ------------------------------------------------------------------ saved progress

TEST(SavedProgress, KeysAndSwitches) {
    // The saved values are 7 and 42. A missing key falls back to level 1 or 0 coins on its own,
    // and SaveLoad off ignores both. ForceLevel replaces the level but not the coins; -1 means not
    // forced, while 0 is a real value and gives level 0.
    struct Case {
        bool haveCoins, haveLevel;
        bool saveLoad;
        int forceLevel;
        int level, coins;
    } cases[] = {
        {true, true, true, -1, 7, 42},  {false, false, true, -1, 1, 0}, {true, false, true, -1, 1, 42},
        {true, true, false, -1, 1, 0},  {true, true, true, 3, 3, 42},   {true, true, true, 0, 0, 42},
    };
    for (const Case& c : cases) {
        GameFixture f;
        // The store is filled before Build() because the manager reads it while being created.
        if (c.haveCoins) f.prefs->SetInt("Tints_Coins", 42);
        if (c.haveLevel) f.prefs->SetInt("Tints_Level", 7);
        Prepare(f, [&](GameManager& gm) {
            gm.SaveLoad = c.saveLoad;
            gm.ForceLevel = c.forceLevel;
        });
        GameManager& gm = f.Build();
        // The key names are spelled out on purpose: renaming one would leave the progress players
        // already have unread.
        EXPECT_EQ(GameManager::CoinsKey(), "Tints_Coins");
        EXPECT_EQ(GameManager::LevelKey(), "Tints_Level");
        EXPECT_EQ(gm.Level, c.level);
        EXPECT_EQ(gm.CoinsTotal, c.coins);
        EXPECT_EQ(gm.coins_Text->text, std::to_string(c.coins));
        // Nothing is checked after these frames; they show that each starting level, 0 included,
        // can be built and run.
        f.RunFrames(3);
    }
}

TEST(SavedProgress, WithoutAStoreThePlayerStartsFreshAndNothingIsWritten) {
    GameFixture f(false);
    // DeleteSave is on so that the deletion also meets the case of having no store to delete from.
    Prepare(f, [](GameManager& gm) { gm.DeleteSave = true; });
    GameManager& gm = f.Build();
    f.RunFrames(2);
    EXPECT_EQ(gm.Level, 1);
    EXPECT_EQ(gm.CoinsTotal, 0);
    EXPECT_FALSE(std::filesystem::exists(f.PrefsFile()));
}

TEST(SavedProgress, DeleteSaveAtMostOncePerProcessAndReloadKeepsStatics) {
    GameFixture f;
    f.prefs->SetInt("Tints_Level", 9);
    Prepare(f, [](GameManager& gm) { gm.DeleteSave = true; });
    GameManager* first = &f.Build();
    EXPECT_EQ(first->Level, 1);
    EXPECT_FALSE(f.prefs->HasKey("Tints_Level"));
    // The mark that the save was already deleted is static, so it outlives the manager and the
    // reload below.
    EXPECT_EQ(Ads::AdsDisplay::DeleteSave, 1);
    f.RunFrames(40);

    // A reward landing saved the next level; the reload must not delete it again.
    f.prefs->SetInt("Tints_Level", 2);
    // Two recognizable values, so that the checks after the reload can tell kept statics from ones
    // set to zero.
    GameManager::Score_S = 17;
    GameManager::Distance_S = 33;
    first->NextLevel();
    f.RunFrames(1);  // the reload happens at the end of this frame
    ASSERT_TRUE(f.HasGm());
    GameManager& second = f.gm();
    EXPECT_NE(&second, first);
    EXPECT_EQ(second.Level, 2);
    EXPECT_TRUE(f.prefs->HasKey("Tints_Level"));
    EXPECT_EQ(GameManager::Score_S, 17);  // until the new record's first reset
    EXPECT_EQ(GameManager::Distance_S, 33);
    // The new manager's first frame runs its level reset, and that is what clears the score, not
    // the reload.
    f.RunFrames(1);
    EXPECT_EQ(GameManager::Score_S, 0);
    EXPECT_EQ(second.List_BgPannels.size(), 4u);  // level 2: three rows and the reward field
}

TEST(SavedProgress, NextLevelWithoutSaveLoadStaysOnTheSceneLevel) {
    GameFixture f;
    f.prefs->SetInt("Tints_Level", 3);
    Prepare(f, [](GameManager& gm) { gm.SaveLoad = false; });
    GameManager& gm = f.Build();
    f.RunFrames(1);
    gm.NextLevel();
    // NextLevel raises the level in memory from 1 to 2. With SaveLoad off the reloaded scene does
    // not read the store, so it starts again from 1 and not from the saved 3.
    EXPECT_EQ(gm.Level, 2);
    f.RunFrames(2);
    // The manager is fetched again because the reload replaced the one gm refers to.
    EXPECT_EQ(f.gm().Level, 1);
}

TEST(SavedProgress, CorruptSaveNeverStopsTheGame) {
    const char* files[] = {
        "garbage\x01\x02 not a store",
        "tints-preferences 1\nTints_Level=5\nend 9 deadbeef\n",  // bad checksum
        "",
    };
    for (const char* text : files) {
        // The fixture starts without a store so that the broken file can be written first and
        // opened afterwards.
        GameFixture f(false);
        {
            // The inner block closes the stream, which puts the text on disk before OpenPrefs
            // reads it.
            std::ofstream out(f.PrefsFile(), std::ios::binary);
            out << text;
        }
        f.OpenPrefs();
        Prepare(f);
        GameManager& gm = f.Build();
        f.RunFrames(5);
        // The second file names level 5, but with its checksum wrong none of its content may be
        // used.
        EXPECT_EQ(gm.Level, 1);
        EXPECT_EQ(gm.Moving, -1);
        EXPECT_FALSE(gm.List_BgPannels.empty());
    }
    // Values that are no level at all.
    struct Case {
        int saved;
        int level;
    } cases[] = {{0, 1}, {-4, 1}, {2147483647, 2147483647}};
    // Values below 1 are replaced by 1 with a warning. The largest int is accepted as a level, and
    // its speed simply meets the 0.25 cap.
    for (const Case& c : cases) {
        GameFixture f;
        f.prefs->SetInt("Tints_Level", c.saved);
        Prepare(f);
        GameManager& gm = f.Build();
        f.RunFrames(5);
        EXPECT_EQ(gm.Level, c.level);
        EXPECT_EQ(f.log.Contains(LogLevel::Warning, "is not a level"), c.saved < 1);
        EXPECT_FLOAT_EQ(gm.MoveSpeed, c.saved > 1 ? 0.25f : 0.16f);
        EXPECT_EQ(gm.Moving, -1);
    }
}

// ------------------------------------------------------------------ run states

TEST(RunState, FirstTouchStartsTheIntroAndStep10StartsTheRun) {
    GameFixture f;
    Prepare(f);
    GameManager& gm = f.Build();
    f.RunFrames(3);
    EXPECT_EQ(gm.Moving, -1);
    const float z0 = gm.PairZ();
    EXPECT_FLOAT_EQ(z0, -2.5f);
    // Moving goes from -1 (waiting) to 1 (intro) on the touch, then to 2 (running) once IntroAnim
    // is 10.
    f.Press();
    f.RunFrames(1);
    EXPECT_EQ(gm.Moving, 1);
    EXPECT_GE(gm.camId, 0);

    // Setting the step by hand skips the wait for the intro to play through.
    gm.IntroAnim = 10;
    f.Release();
    f.RunFrames(1);
    EXPECT_EQ(gm.Moving, 2);
    EXPECT_FALSE(gm.moveOn);
    const float z1 = gm.PairZ();
    f.RunFrames(30);
    EXPECT_GT(gm.PairZ(), z1);
    EXPECT_GT(gm.LvlTimer, 0.9f);
    // The score is the run timer in whole seconds, rounded down, and the distance is the pair's z
    // treated the same way.
    EXPECT_EQ(GameManager::Score_S, FloorToInt(gm.LvlTimer));
    EXPECT_EQ(gm.ScoreT->text, std::to_string(GameManager::Score_S));
    EXPECT_EQ(GameManager::Distance_S, FloorToInt(gm.PairZ()));

    // Ended: the pair and the run timer stop, Score_S keeps its value.
    gm.Moving = -2;
    const float z2 = gm.PairZ(), timer = gm.LvlTimer;
    const int score = GameManager::Score_S;
    f.RunFrames(10);
    EXPECT_FLOAT_EQ(gm.PairZ(), z2);
    EXPECT_FLOAT_EQ(gm.LvlTimer, timer);
    EXPECT_EQ(GameManager::Score_S, score);
}

TEST(RunState, EndStatesShowOneScreenEach) {
    // Each end code is turned into 20 in the frame that handles it. That marks the screen as
    // shown; without it the next frame would handle the same end again and clone another one.
    for (int end : {1, 2, 5}) {
        GameFixture f;
        Prepare(f);
        GameManager& gm = f.Build();
        f.RunFrames(2);
        ASSERT_EQ(Screens(gm), 1);
        gm.GameOver = end;
        f.RunFrames(1);
        EXPECT_EQ(gm.Moving, -2) << end;
        EXPECT_EQ(gm.GameOver, 20) << end;
        EXPECT_EQ(Screens(gm), 1) << end;  // the intro screen was replaced
        // The count alone would miss a screen that is replaced in every frame, so the object
        // itself is compared as well.
        GameObject* shown = gm.UI_canvas.Get();
        f.RunFrames(20);
        EXPECT_EQ(Screens(gm), 1) << end;
        EXPECT_EQ(gm.UI_canvas.Get(), shown) << end;
    }
}

TEST(RunState, BackspaceResetsInEveryState) {
    GameFixture f;
    Prepare(f);
    GameManager& gm = f.Build();
    f.RunFrames(2);
    gm.GameOver = 2;
    f.RunFrames(1);
    ASSERT_EQ(gm.GameOver, 20);
    GameObject* oldTrack = gm.BG_Parent.Get();
    // The key is tried after the end was handled, with GameOver at 20, to show that an ended run
    // does not block the reset.
    f.Key(Key::Backspace);
    f.RunFrames(1);
    // One reset came from the first frame and one from the key.
    EXPECT_EQ(CountLines(f.log, "LvlRes"), 2);
    EXPECT_EQ(gm.GameOver, 0);
    EXPECT_EQ(gm.Moving, -1);
    EXPECT_NE(gm.BG_Parent.Get(), oldTrack);
    EXPECT_EQ(Screens(gm), 2);  // the end screen stays under the new intro screen

    // LvlRes is a one-time request: the frame that carries out the reset also clears it, otherwise
    // the level would be reset again in each following frame.
    gm.LvlRes = true;
    f.RunFrames(1);
    EXPECT_FALSE(gm.LvlRes);
    EXPECT_EQ(CountLines(f.log, "LvlRes"), 3);
}

TEST(RunState, ColourSetPreviewArrows) {
    GameFixture f;
    Prepare(f, [](GameManager& gm) {
        gm.CamColor_On = true;
        gm.ForceLevel = 6;
    });
    GameManager& gm = f.Build();
    f.RunFrames(1);
    // Checks that background, environment and reward field colours come from the same set k. The
    // emission colour is compared with the set's main colour, not with an emission colour of its
    // own.
    auto shows = [&](int k) {
        EXPECT_EQ(Camera::Main()->backgroundColor, gm.bg_Colors[k]->GetColor("_Tint")) << k;
        EXPECT_EQ(gm.EnvirMat->GetColor(), gm.envir_Colors[k]->GetColor()) << k;
        EXPECT_EQ(gm.EnvirMat->GetColor("_EmissionColor"), gm.envir_Colors[k]->GetColor()) << k;
        EXPECT_EQ(gm.EnvirMat_rew->GetColor("_HeightFogColor"), gm.envir_Colors[k]->GetColor("_HeightFogColor"));
    };
    shows(2);  // the level's own set: 6 mod 4
    f.Key(Key::Right);
    f.RunFrames(1);
    shows(3);
    // Stepping right from set 3, the last one, wraps round to 0.
    f.Key(Key::Right);
    f.RunFrames(1);
    shows(0);

    gm.LvlReset();
    // bg_C_id counts steps away from the level's own set and is not a set number: from 0 the first
    // Left shows 2 - 1 = 1, and the third wraps from 0 to 3.
    gm.bg_C_id = 0;
    shows(2);
    for (int expect : {1, 0, 3}) {
        f.Key(Key::Left);
        f.RunFrames(1);
        shows(expect);
    }
}

TEST(RunState, PowerBarAndCoolTextNearTheFinish) {
    {
        // No finish row: finRoadDist stays -1, so the power bar starts at once.
        GameFixture f;
        f.options.levels = "L##";
        f.options.screenComponent = false;
        GameManager& gm = f.Build();
        f.RunFrames(1);
        EXPECT_EQ(gm.finDist, -1);
        // The last stage is due once z + 5.5 passes the finish distance. Here -2.5 + 5.5 = 3 is
        // already beyond -1 in the first frame.
        EXPECT_GE(gm.CoolShow, 2);
        EXPECT_FLOAT_EQ(gm.progress_point->LocalPosition().x, 140);
        EXPECT_TRUE(f.log.Contains(LogLevel::Info, "CoolText: 1 - 0 || -2.5 + 5.5 / -1"));
        EXPECT_NE(gm.Canvas->FindChild("CoolText(Clone)"), nullptr);
    }
    {
        // After a slowdown the cool text is still considered, but no popup shows.
        GameFixture f;
        Prepare(f);
        GameManager& gm = f.Build();
        f.RunFrames(1);
        // The six rows before the finish put it at 60, so each is 10 long.
        ASSERT_FLOAT_EQ(gm.finDist, 60);
        EXPECT_FLOAT_EQ(gm.CoolShow, 0);
        // One miss in the level holds back the popup. It also appears as the second number in the
        // logged line, which was 0 in the block above.
        gm.ar_MissCount_Level = 1;
        gm.PlayerPivot->SetPosition({0, 0.25f, 49});
        f.RunFrames(1);
        EXPECT_FLOAT_EQ(gm.CoolShow, 1);  // 49 - 50 > -2
        // 54.6 + 5.5 = 60.1 just passes 60, whereas 49 + 5.5 = 54.5 did not.
        gm.PlayerPivot->SetPosition({0, 0.25f, 54.6f});
        f.RunFrames(1);
        EXPECT_FLOAT_EQ(gm.CoolShow, 2);
        EXPECT_TRUE(f.log.Contains(LogLevel::Info, "CoolText: 1 - 1 || 54.6 + 5.5 / 60"));
        EXPECT_EQ(gm.Canvas->FindChild("CoolText(Clone)"), nullptr);
    }
}

// ------------------------------------------------------------------ level flow

TEST(LevelFlow, ContinueResumesBehindTheFailPointAndResetRestoresTheOffer) {
    GameFixture f;
    Prepare(f);
    GameManager& gm = f.Build();
    auto ads = std::make_shared<Ads::AdsDisplay>();
    Ads::AdsDisplay::instance = ads;
    f.RunFrames(1);
    const float timer = ads->AdsTimer;
    f.RunFrames(3);
    // The ads object is not part of the scene, so the drop of one kDt per frame shows that the
    // running game counts its timer down.
    EXPECT_NEAR(ads->AdsTimer, timer - 3 * GameFixture::kDt, 1e-4);

    GameObject* track = gm.BG_Parent.Get();
    // The fail point is set by hand; continuing must put the pair 5 units behind it, at z = 25,
    // with x and y unchanged.
    gm.tempPos = {1, 0.25f, 30};
    gm.GameOver = 2;
    gm.IntroAnim = 10;
    // Health below zero lets the check after LvlContinue see that it is filled up again.
    gm.c_HP = -1;
    f.RunFrames(1);
    ASSERT_EQ(gm.GameOver, 20);
    gm.LvlContinue();
    EXPECT_TRUE(f.log.Contains(LogLevel::Info, "LvlContinue"));
    EXPECT_FLOAT_EQ(ads->rewardCount, 1);
    EXPECT_EQ(gm.GameOver, 0);
    EXPECT_EQ(gm.Moving, -1);
    EXPECT_TRUE(gm.CanControl);
    EXPECT_FLOAT_EQ(gm.noHit_Timer, 2);
    EXPECT_EQ(gm.c_HP, gm.HP);
    EXPECT_EQ(gm.PlayerPivot->Position(), (Vec3{1, 0.25f, 25}));
    // The camera is placed on the pair at once instead of gliding there from where the run failed.
    EXPECT_EQ(gm.mCam->Position(), gm.PlayerPivot->Position());
    EXPECT_EQ(gm.BG_Parent.Get(), track);  // the track is kept
    EXPECT_EQ(gm.IntroAnim, 10);

    // The next touch passes straight to running: the intro is over.
    f.Press();
    // Two frames are needed: one to go from waiting to 1, one more to go to 2, because IntroAnim
    // is still 10.
    f.RunFrames(2);
    EXPECT_EQ(gm.Moving, 2);

    // A leftover reward call and the count of 1 from continuing must both be cleared, so that a
    // new run can offer a continue again.
    ads->rewardCall = 1;
    gm.LvlReset();
    EXPECT_FLOAT_EQ(ads->rewardCount, 0);
    EXPECT_EQ(ads->rewardCall, 0);
    // The instance is static and would otherwise reach into tests that run later.
    Ads::AdsDisplay::instance.Reset();
}

TEST(LevelFlow, HpResetSwapsBackTheIntactShell) {
    GameFixture f;
    Prepare(f);
    GameManager& gm = f.Build();
    f.RunFrames(1);
    GameObject* spin = gm.SpinChar1.Get();
    GameObject* shell = spin->Child(0);
    // Builds the state of a damaged character by hand: the intact shell hidden, a "broken" one
    // beside it and a crack texture on the material.
    shell->SetActive(false);
    GameObject* broken = GameObject::Create("broken", spin);
    gm.Char1bMat->SetTexture("_MainTex", Texture::Make("crack", 2, 2, Color::White()));
    gm.c_HP = -1;
    gm.HP_Reset();
    EXPECT_EQ(gm.c_HP, 1);
    EXPECT_EQ(gm.Char1bMat->GetTexture("_MainTex"), nullptr);
    EXPECT_TRUE(shell->ActiveSelf());
    // The old shell remains a child until the frame ends. Renaming it right away frees the name
    // "broken" for lookups in the meantime.
    EXPECT_EQ(broken->Name(), "broken1");
    // A new broken shell in the same frame is found by its name, not the old one.
    GameObject* again = GameObject::Create("broken", spin);
    EXPECT_EQ(spin->FindChild("broken"), again);
    f.RunFrames(1);
    EXPECT_EQ(spin->FindChild("broken1"), nullptr);
}

}  // namespace
}  // namespace tints
