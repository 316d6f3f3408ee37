// Jumps, hits, coins, rewards and the track pieces (launchers, arches, moving
// obstacles, coin groups), on the shared fixture scene plus the few templates
// only this room needs. Most tests hold the run in its waiting state (no forward
// motion, no control step) and drive the operations directly, so each case shows
// exactly one rule.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/DefaultScene.h"
#include "game/GameManager.h"
#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Log.h"
#include "platform/Material.h"
#include "platform/Physics.h"
#include "platform/PreferenceStore.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "screens/FadeObj.h"
#include "support/GameFixture.h"
#include "track/AnimPlay_AutoDelay.h"
#include "track/NameRules.h"
#include "track/ObstacleAnim.h"
#include "track/Spring_Jump.h"

#include <unistd.h>

namespace {

using namespace tints;
using tints::testing::GameFixture;
using tints::testing::kObstacleLayer;

// Tests use this step both to turn frame counts into seconds and as the slack when they time
// something.
constexpr float kDt = GameFixture::kDt;
// finDist 70: seven road panels from -10, the finish row last.
constexpr const char* kLongLevel = "L1#r1/r1/r1/r1/r1/r1/r1/f1#L2#r1/f1#";

AnimState State(const std::string& name, float length, bool loop) {
    AnimState s;
    s.name = name;
    s.length = length;
    s.loop = loop;
    return s;
}

// One controller, built on first use, is shared by the coins of all tests here. The state names
// matter: tests compare CurrentState() with Coin_idle and Coin_collect, and an empty name means no
// state has started yet.
AnimatorControllerRef CoinController() {
    static AnimatorControllerRef c = [] {
        auto ctl = std::make_shared<AnimatorController>();
        ctl->Add(State("Coin_idle", 1, true));
        ctl->Add(State("Coin_collect", 0.5f, false));
        return ctl;
    }();
    return c;
}

// What the track needs beyond the shared fixture scene.
void TrackContent(GameManager& gm) {
    // Each shell needs shards that carry a MeshRenderer, because the hit test reads the material
    // of a broken shell's child 0 and expects the character's body material on it.
    for (int i = 1; i <= 2; ++i) {
        GameObject* shell = GameObject::CreateTemplate("shell" + std::to_string(i));
        for (int p = 0; p < 2; ++p)
            GameObject::Create("shard", shell)->AddComponent<MeshRenderer>(MeshKind::Sphere, Material::Make("shard"));
        (i == 1 ? gm.BrokenSphere1 : gm.BrokenSphere2) = shell;
    }
    gm.CrackTex = Texture::Make("crack", 2, 2, Color::Black());
    GameObject* endCam = GameObject::CreateTemplate("EndCam");
    endCam->SetLocalPosition({0, 20, -30});
    endCam->AddComponent<Camera>()->fieldOfView = 70;
    gm.pEndCam = {endCam};
    GameObject* splash = GameObject::CreateTemplate("splash");
    GameObject* decal = GameObject::Create("decal", splash);
    decal->AddComponent<MeshRenderer>(MeshKind::Quad, Material::Make("splat"));
    // The decal starts switched off, so a test that finds it active on a splash clone knows that
    // the landing switched it on.
    decal->SetActive(false);
    gm.pSplashLand = splash;
    gm.Arch_Def = Material::Make("archDef", Color{0.5f, 0.5f, 0.5f, 1});
    gm.Arch_Pass = Material::Make("archPass", Color{0, 1, 0, 1});
    // The emission differs from the base colour, which lets the arch test check that both colours
    // arrive on the passed arch and not just the main one.
    gm.Arch_Pass->SetColor("_EmissionColor", Color{0, 0.5f, 0, 1});
}

// Counts direct children only. A null parent gives 0, and children already marked destroyed but
// still in the list are skipped, so a replaced object is not counted twice.
int CountChildren(const GameObject* parent, const std::string& name) {
    int n = 0;
    if (parent)
        for (const auto& c : parent->Children())
            if (c->Name() == name && !c->IsDestroyed()) ++n;
    return n;
}

// Fixture for the room: f owns the scene and gm is a plain pointer into it, set in Start(). The
// helpers below place the pair and its obstacles by hand, so a test calls a game manager operation
// on a known layout instead of waiting for the run to get there.
class Track : public ::testing::Test {
protected:
    GameFixture f;
    GameManager* gm = nullptr;

    void SetUp() override { Start(); }
    // The options must be filled in before Build() reads them, and the track exists only after the
    // first frame. The two assertions then guard what the tests count on: the run is waiting
    // (Moving -1), and the track is long enough for cases placed 20 before the finish.
    void Start(bool rewardField = true) {
        f.options.levels = kLongLevel;
        f.options.rewardTemplate = rewardField;
        f.options.configure = TrackContent;
        gm = &f.Build();
        f.RunFrames(1);  // first frame: the level reset builds the track
        ASSERT_EQ(gm->Moving, -1);
        ASSERT_GT(gm->finDist, 60);
    }
    // Back on the ground after a run-ending case: lives, shells, a kinematic pair.
    void Revive() {
        gm->HP_Reset();
        gm->GameOver = 0;
        gm->Jump = 0;
        gm->tempObst = {};
        // A break hands the pair to physics by clearing isKinematic. Without setting it back, and
        // the pivot back to its origin, the next case would start with a pair that physics still
        // moves.
        if (auto* body = gm->JumpPivot->GetComponent<Rigidbody>()) body->isKinematic = true;
        gm->JumpPivot->SetLocalPosition({});
        gm->RenderQ();
    }
    // The checks then run as in a level under way, with no shield.
    void Play() {
        gm->IntroAnim = 10;
        gm->noHit_Timer = 0;
    }
    // Sets the world position directly. The default height 0.25 counts as low for a touchdown, so
    // a test that leaves y out lets z alone decide whether the jump ends.
    void PutPair(float x, float z, float y = 0.25f) { gm->PlayerPivot->SetPosition({x, y, z}); }
    float PairZ() const { return gm->PlayerPivot->Position().z; }
    // Builds a collider on the layer the obstacle checks look at. The size is the full extent
    // around the centre, so height 0.7 at y 0.35 spans 0 to 0.7. The name matters as much as the
    // shape, since the checks sort what they meet by name.
    static GameObject* Box(const std::string& name, Vec3 pos, Vec3 size = {1, 1, 1}) {
        GameObject* b = GameObject::Create(name);
        b->SetPosition(pos);
        b->SetLayer(kObstacleLayer);
        b->AddComponent<BoxCollider>(size);
        return b;
    }
    // Switches the object off before destroying it, so that it is out of play at once even when
    // the next case runs without a frame in between.
    static void Remove(GameObject* obj) {
        obj->SetActive(false);
        GameObject::Destroy(obj);
    }
    // A box right in front of the first character, where the forward rays meet it.
    GameObject* BoxAhead(const std::string& name) {
        // Reads the character's position at the time of the call, so PutPair() has to come first.
        // A box made before the move would stay at the old place.
        Vec3 p = gm->Char1M->Position();
        return Box(name, {p.x, p.y, p.z + 0.4f});
    }
    // A coin: its controller sits on child 0, as content builds them.
    static GameObject* Coin(GameObject* parent, Vec3 worldPos, const std::string& name = "coin") {
        // The mesh child must be created first, because CoinAnim() and the checks on the coin's
        // state look for the animator on child 0.
        GameObject* c = GameObject::Create(name, parent);
        c->SetPosition(worldPos);
        GameObject::Create("mesh", c)->AddComponent<Animator>(CoinController());
        return c;
    }
    static Animator* CoinAnim(GameObject* coin) { return coin->Child(0)->GetComponent<Animator>(); }
    // An ordinary jump in the air: launched at 0 towards `land`, flying flat so only
    // the pivot's own height decides the touchdown.
    void Airborne(float land) {
        // j_Pos holds the launch z and the landing z. The pair must be on the ground when this is
        // called, because JumpStart() ignores a launch in the air; loops therefore set Jump to 0
        // before they call it again. The assertion on state 2 catches a launch that was ignored.
        gm->LastJump = false;
        gm->JumpHeight = 0;
        gm->j_Pos = {0, land};
        PutPair(0, 0);
        gm->JumpStart();
        ASSERT_EQ(gm->Jump, 2);
    }
    // Moves the pair forward step by step, running the jump state machine as the
    // control step does, until the jump is over.
    void FlyOut(float step = 0.2f) {
        // The height is put back to 0.25 on each step, so the landing z alone decides the
        // touchdown. No frames run here, just the jump state machine. The cap of 5000 steps turns
        // a jump that never ends into a failed assertion instead of a hang.
        for (int i = 0; i < 5000 && gm->Jump != 0; ++i) {
            PutPair(0, PairZ() + step, 0.25f);
            gm->JumpingDo();
        }
        ASSERT_EQ(gm->Jump, 0);
    }
    int CoolTexts() const { return CountChildren(gm->Canvas.Get(), "CoolText(Clone)"); }
};

// ------------------------------------------------------------------ jumps

TEST_F(Track, LauncherFiresOnTheGroundAndDuringSquishOrSettleButNotInTheAir) {
    // Goes through the jump states 0 to 5: on the ground (0), in squish (4) and in settle (5) a
    // launcher may fire, while 1, 2 and 3 must leave the current jump alone.
    struct Case {
        int jump;
        bool fires;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {5, true}};
    for (const Case& c : cases) {
        GameObject* piece = GameObject::Create("launcher");
        piece->SetPosition(gm->Char1M->Position());
        piece->AddComponent<Spring_Jump>()->Jump_Pos = {40, 50};
        gm->Jump = c.jump;
        // A marker value that differs from the launcher's 40, 50. If j_Pos still differs from the
        // launcher's pair after the frame, the launcher did not fire.
        gm->j_Pos = {1, 2};
        f.RunFrames(1);
        EXPECT_EQ(gm->j_Pos == Vec2(40, 50), c.fires) << "Jump " << c.jump;
        if (c.fires) {
            EXPECT_EQ(gm->Jump, 2) << "a launch flies at once";
        }
        // The launcher has to go before the next case, or it would still stand under the character
        // and could fire in place of the new one.
        Remove(piece);
    }
    // The game manager itself ignores a launch while airborne.
    gm->Jump = 2;
    // Earlier launches in this test may have written the same log line, so the log is emptied
    // before the absence of jumpDist can prove anything.
    f.log.Clear();
    gm->JumpStart();
    EXPECT_FALSE(f.log.Contains("jumpDist: "));
}

// The launcher sits on the middle trampoline alone, yet all three must play the wave, so the
// reaction has to spread through the shared parent. The arc starts at the trampoline's own z: from
// 5 to 5 plus the spacing.
TEST_F(Track, TrampolineSetsItsOwnArcAndWavesItsRow) {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->Add(State("wave", 1, false));
    GameObject* row = GameObject::Create("row");
    std::vector<Animator*> anims;
    for (float x : {-3.0f, 0.0f, 3.0f}) {
        GameObject* t = GameObject::Create("tramp", row);
        t->SetPosition({x, 0.25f, 5});
        anims.push_back(t->AddComponent<Animator>(ctl));
    }
    GameObject* launcher = row->Child(1);
    auto* sj = launcher->AddComponent<Spring_Jump>();
    sj->InfusedJumpSpeed = 2;
    // This frame runs before the pair is moved onto the trampoline, so the component has set up
    // its factors by the time it launches. InfusedJumpSpeed 2 then has to show as twice
    // tr_JumpSpeed.
    f.RunFrames(1);  // kind factors
    PutPair(0, 5);
    f.RunFrames(1);
    EXPECT_EQ(gm->j_Pos, Vec2(5, 5 + gm->TrampolinesSpacing));
    EXPECT_FLOAT_EQ(gm->JumpHeightAdd, gm->Trampolines_JumpHeight);
    EXPECT_FLOAT_EQ(gm->JumpSpeedAdd, gm->tr_JumpSpeed * 2);
    for (Animator* a : anims) EXPECT_EQ(a->CurrentState(), "wave");
}

// Both conditions are needed at once. With the landing at 10, z 12 at height 0.25 touches down and
// goes to squish (4), but z 12 at height 2 or z 8 at height 0.25 keeps flying (2).
TEST_F(Track, TouchdownNeedsLowAndPastTheLanding) {
    struct Case {
        const char* what;
        float pivotY, z;
        int jumpAfter;
    } cases[] = {
        {"low, past the landing", 0.25f, 12, 4},
        {"high, past the landing", 2.0f, 12, 2},
        {"low, before the landing", 0.25f, 8, 2},
    };
    for (const Case& c : cases) {
        gm->Jump = 0;
        Airborne(10);
        PutPair(0, c.z, c.pivotY);
        gm->JumpingDo();
        EXPECT_EQ(gm->Jump, c.jumpAfter) << c.what;
    }
}

// The two shells get different colours, so the order of the splashes shows which belongs to which
// character: the first takes Char1bMat, the second Char2bMat.
TEST_F(Track, OrdinaryTouchdownSplashesBothCharactersInTheirColours) {
    gm->Char1bMat->SetColor(Color{1, 0, 0, 1});
    gm->Char2bMat->SetColor(Color{0, 0, 1, 1});
    Airborne(10);
    PutPair(0, 11);
    gm->JumpingDo();
    std::vector<GameObject*> splashes;
    for (const auto& c : gm->BG_Parent->Children())
        if (c->Name() == "splash(Clone)") splashes.push_back(c.get());
    ASSERT_EQ(splashes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        Vec3 p = splashes[static_cast<size_t>(i)]->Position();
        EXPECT_NEAR(p.y, 0.1f, 1e-4);
        // The splash follows the pair and not the planned landing: the pair came down at z 11
        // although the landing was 10, and the splash lies 0.15 ahead of it at 11.15.
        EXPECT_NEAR(p.z, 11.15f, 1e-4);
        GameObject* decal = splashes[static_cast<size_t>(i)]->Child(0);
        EXPECT_TRUE(decal->ActiveSelf());
        MaterialRef m = decal->GetComponent<MeshRenderer>()->SharedMaterial();
        EXPECT_EQ(m->GetColor(), (i == 0 ? gm->Char1bMat : gm->Char2bMat)->GetColor());
        EXPECT_EQ(m->renderQueue, 3002);
        ASSERT_NE(decal->GetComponent<FadeObj>(), nullptr);
        EXPECT_FLOAT_EQ(decal->GetComponent<FadeObj>()->FadeTime, gm->Splashes_OffDelay);
    }
}

// A jump of exactly 30 gets no boost and one of 31 gets 0.2, which pins the limit as exclusive at
// 30. The boost belongs to the flight: the touchdown half a unit past the landing must bring it
// back to 0.
TEST_F(Track, FarJumpBoostsUntilItsTouchdown) {
    struct Case {
        float length, boost;
    } cases[] = {{20, 0}, {30, 0}, {31, 0.2f}};
    for (const Case& c : cases) {
        gm->Jump = 0;
        gm->moveBoost = 0;
        f.log.Clear();
        Airborne(c.length);
        EXPECT_FLOAT_EQ(gm->moveBoost, c.boost) << c.length;
        EXPECT_TRUE(
            f.log.Contains(LogLevel::Info, "jumpDist: " + Num(c.length) + " -start 0 -end " + Num(c.length)));
        PutPair(0, c.length + 0.5f);
        gm->JumpingDo();
        EXPECT_EQ(gm->Jump, 4);
        EXPECT_FLOAT_EQ(gm->moveBoost, 0) << c.length;
    }
}

TEST_F(Track, OrdinaryJumpSquishesThenSettlesOnTime) {
    // JumpSpeedAdd 0 runs the squish timer at scale 1: the squish ends once both
    // SquishAdd > 10 (2.5 s at SquishSpeed 4) and jumpAdd > 0.9; settle takes 0.9 s.
    f.engine.time.deltaTime = 1.0f / 60.0f;
    gm->aSquishCurve = Curve::Linear(0, 0, 1, 1);
    Airborne(10);
    PutPair(0, 10.5f);
    gm->JumpingDo();
    ASSERT_EQ(gm->Jump, 4);
    float t = 0, alphaBack = -1, squishEnd = -1;
    // Notes the first moment of each change: shell opacity back at 1, then state 5. The limit of
    // 10 s ends the loop if the jump never settles, and the time checks below then fail.
    while (gm->Jump != 0 && t < 10) {
        gm->JumpingDo();
        t += 1.0f / 60.0f;
        if (alphaBack < 0 && gm->Char1Mat->GetColor().a >= 1) alphaBack = t;
        if (squishEnd < 0 && gm->Jump == 5) squishEnd = t;
    }
    // The slack of 0.02 is a little over one step of 1/60, about 0.0167. The total gets 0.04
    // because squish and settle can each end a step late: 2.5 + 0.9 = 3.4 s.
    EXPECT_NEAR(alphaBack, 0.5f, 0.02f);
    EXPECT_NEAR(squishEnd, 2.5f, 0.02f);
    EXPECT_NEAR(t, 2.5f + 0.9f, 0.04f);
    EXPECT_EQ(gm->Mesh1->LocalScale(), Vec3::One());
}

// The speed level is (target speed - 0.16) / 0.1, so 0.56 gives 4 and 1.0 gives 8.4. For 0.06 it
// is -1, which counts as 0 for the landing, while the log still shows the unclamped -1.
TEST_F(Track, FinalJumpLandsFurtherPerSpeedLevel) {
    GameObject* field = gm->RewardField();
    ASSERT_NE(field, nullptr);
    const float fieldZ = field->Position().z;
    struct Case {
        float targetSpeed, level;
    } cases[] = {{0.16f, 0}, {0.26f, 1}, {0.56f, 4}, {1.0f, 8.4f}, {0.06f, 0}};  // the level clamps at 0
    for (const Case& c : cases) {
        f.log.Clear();
        // The previous case left the pair in the air, and JumpStart() would ignore a second launch
        // from there.
        gm->Jump = 0;
        gm->LastJump = true;
        gm->move_targetSpeed = c.targetSpeed;
        PutPair(0, gm->finDist);
        gm->JumpStart();
        EXPECT_NEAR(gm->j_Pos.y, fieldZ + gm->endLand_PosOffset + gm->endLand_Spacing * c.level, 1e-3)
            << c.targetSpeed;
        // The final jump forces the shield on for its whole flight. The bounce test below checks
        // that it is released again.
        EXPECT_TRUE(gm->noHit_Force);
        // Launch z, landing z and the speed level before its clamp.
        EXPECT_TRUE(f.log.Contains(LogLevel::Info, "Jpos:" + Num(gm->finDist) + " - " + Num(gm->j_Pos.y) +
                                                       " -- " + Num((c.targetSpeed - 0.16f) / 0.1f)))
            << f.log.Text();
    }
}

// FlyOut() runs through both the touchdown and the bounce, because Jump returns to 0 only after
// the second landing. Moving -2 then shows that the run is over and the reward routine has taken
// over.
TEST_F(Track, FinalJumpBouncesOnceAndStartsTheRewardOnce) {
    gm->LastJump = true;
    PutPair(0, gm->finDist);
    gm->JumpStart();
    FlyOut();
    EXPECT_EQ(gm->Moving, -2);
    EXPECT_FALSE(gm->noHit_Force);
    EXPECT_LT(gm->moveBoost, 0) << "the bounce brakes";
    // Final touchdown and bounce: four splashes; the touchdown's fade soon, the bounce's stay.
    std::vector<float> fades;
    for (const auto& c : gm->BG_Parent->Children()) {
        if (c->Name() != "splash(Clone)") continue;
        // A decal without FadeObj is recorded as 0, so the two zeros at the end of the expected
        // list mean splashes that stay. The order of the list also proves that the touchdown's
        // pair came before the bounce's.
        const FadeObj* fade = c->Child(0)->GetComponent<FadeObj>();
        fades.push_back(fade ? fade->FadeTime : 0);
    }
    EXPECT_EQ(fades, (std::vector<float>{gm->LastSplash_OffDelay, gm->LastSplash_OffDelay, 0, 0}));
    EXPECT_NEAR(gm->BG_Parent->FindChild("splash(Clone)")->Position().y, 0.27f, 1e-4);
    // The reward routine awards the block the pair stands on, once.
    GameObject* block = Box("fin_30", {0, 0, PairZ() + 2}, {10, 0.2f, 10});
    f.RunSeconds(gm->HappyEnd_Delay + 0.2f);
    EXPECT_EQ(gm->CoinsCurrent, 30);
    EXPECT_EQ(gm->CoinsTotal, 30);
    Remove(block);
}

// ------------------------------------------------------------ deadly landings

TEST_F(Track, LandingBesideTheTrackEndsTheRunWithoutSplashes) {
    gm->JumpHeight = 0;
    gm->j_Pos = {0, 10};
    PutPair(50, 0);
    gm->JumpStart();
    PutPair(50, 11);
    gm->JumpingDo();
    EXPECT_EQ(gm->Jump, 0);
    EXPECT_EQ(gm->c_HP, -1);
    EXPECT_EQ(gm->GameOver, 2);
    EXPECT_FALSE(gm->CanControl);
    EXPECT_EQ(CountChildren(gm->BG_Parent.Get(), "splash(Clone)"), 0);
}

// With the landing at 10 the half is 5, so a crate at z 6 crashes the pair and one at z 4 does
// not. In the last case z 66 is well past half of 74, but only 4 from the finish at 70, where the
// check no longer applies.
TEST_F(Track, ComingDownOnTopOfSomethingCrashes) {
    struct Case {
        const char* what;
        float land, z;
        bool crash;
    } cases[] = {
        {"past half the landing z", 10, 6, true},
        {"before half the landing z", 10, 4, false},
        {"within 5 of the finish", 74, 66, false},
    };
    for (const Case& c : cases) {
        // A crash uses up the lives and frees the pair to physics, so each case has to start from
        // a revived pair to be independent of the one before.
        Revive();
        Airborne(c.land);
        // Pivot at height 1: not yet touched down; the box top at 0.7 is 0.3 below.
        GameObject* box = Box("crate", {0, 0.35f, c.z}, {1, 0.7f, 1});
        PutPair(0, c.z, 1.0f);
        f.log.Clear();
        gm->JumpingDo();
        EXPECT_EQ(gm->GameOver == 2, c.crash) << c.what;
        EXPECT_EQ(f.log.Contains("Fly HIt: crate"), c.crash) << c.what;
        if (c.crash) {
            EXPECT_EQ(gm->Jump, 0);
            EXPECT_EQ(gm->c_HP, -1);
            EXPECT_NE(gm->SpinChar1->FindChild("broken"), nullptr) << "a crash breaks the shells";
        }
        Remove(box);
    }
}

// ---------------------------------------------------------------- hits

TEST_F(Track, FirstHitCracksAndShieldsTheSecondBreaksAfterTheShield) {
    ASSERT_EQ(gm->c_HP, 1);
    Play();
    PutPair(0, 5);
    GameObject* first = BoxAhead("obstacle_1");
    gm->ObstacleChk();
    EXPECT_EQ(gm->c_HP, 0);
    EXPECT_EQ(gm->Char1bMat->GetTexture("_MainTex"), gm->CrackTex);
    EXPECT_EQ(gm->Char2bMat->GetTexture("_MainTex"), gm->CrackTex);
    EXPECT_FLOAT_EQ(gm->noHit_Timer, 1.5f);
    EXPECT_EQ(gm->GameOver, 0);
    EXPECT_TRUE(f.log.Contains("obstHit: obstacle_1 -fDist " + Num(gm->finDist - 5)));
    Remove(first);

    // A second obstacle a little further on: the physics steps meet it every step.
    GameObject* second = Box("obstacle_2", first->Position() + Vec3(0, 0, 0.2f));
    // 1.2 s lies inside the shield of 1.5 s, so nothing may be lost yet. The further 0.5 s brings
    // the total to 1.7 s, when the same box must cost the last life.
    f.RunSeconds(1.2f);
    EXPECT_EQ(gm->c_HP, 0) << "the shield holds";
    f.RunSeconds(0.5f);
    EXPECT_EQ(gm->c_HP, -1);
    EXPECT_NE(gm->GameOver, 0);
    EXPECT_FALSE(gm->SpinChar1->Child(0)->ActiveSelf());
    // The loop compares addresses, not objects, to know which of the two characters it is looking
    // at and so which body material the shards must wear.
    for (const Ref<GameObject>* spin : {&gm->SpinChar1, &gm->SpinChar2}) {
        GameObject* shell = (*spin)->FindChild("broken");
        ASSERT_NE(shell, nullptr);
        const MaterialRef& body = spin == &gm->SpinChar1 ? gm->Char1bMat : gm->Char2bMat;
        EXPECT_EQ(shell->Child(0)->GetComponent<MeshRenderer>()->SharedMaterial(), body);
    }
    Rigidbody* body = gm->JumpPivot->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->isKinematic) << "physics takes the pair";
    EXPECT_NEAR(gm->PlayerPivot->Position().y, 0.3f, 1e-4);
    EXPECT_EQ(gm->Char1Mat->renderQueue, 3001) << "only a fall changes the render queues";
    Remove(second);

    // A second break swaps the shell: exactly one "broken" stays, set 0.1 higher.
    gm->HP_Hit(false);
    f.RunFrames(1);
    EXPECT_EQ(CountChildren(gm->SpinChar1.Get(), "broken"), 1);
    EXPECT_EQ(CountChildren(gm->SpinChar1.Get(), "broken1"), 0);
    EXPECT_NEAR(gm->SpinChar1->FindChild("broken")->LocalPosition().y, 0.1f, 1e-4);
}

// Near the finish the name makes the difference: an obstacle_ box is ignored at 10 from the
// finish, while an ordinary solid still costs a life at 9. Coins and fin_ blocks cost nothing and
// pay 1 and 25.
TEST_F(Track, ForwardRaysSortWhatTheyMeetByName) {
    struct Case {
        const char* name;
        float fromFinish;
        int livesLost, coins;
        bool reward;
    } cases[] = {
        {"obstacle_a", 20, 1, 0, false},
        {"obstacle_a", 10, 0, 0, false},  // not within 10 of the finish
        {"wall", 20, 1, 0, false},        // a solid object costs at once
        {"wall", 9, 1, 0, false},         // wherever it is
        {"coin_a", 20, 0, 1, false},
        {"fin_25", 20, 0, 25, true},
    };
    // Set before the loop because Revive() refills the lives from HP. Three lives let a hit show
    // as 3 to 2 without ending the run.
    gm->HP = 3;
    for (const Case& c : cases) {
        Revive();
        gm->CoinsTotal = 0;
        Play();
        PutPair(0, gm->finDist - c.fromFinish);
        GameObject* box = BoxAhead(c.name);
        gm->ObstacleChk();
        EXPECT_EQ(gm->c_HP, 3 - c.livesLost) << c.name << " at " << c.fromFinish;
        EXPECT_EQ(gm->CoinsTotal, c.coins) << c.name;
        // CoolShow at 3 or more marks that a reward was given. The loop does not reset it, so the
        // reward case has to stay last.
        EXPECT_EQ(gm->CoolShow >= 3, c.reward) << c.name;
        if (c.reward) {
            EXPECT_FLOAT_EQ(gm->noHit_Timer, 100);
        }
        // The object met is remembered even when it has no effect, as in the case of the obstacle
        // close to the finish.
        EXPECT_EQ(gm->hitObs.Name(), c.name);
        Remove(box);
    }
}

// The lives go 3, 2, 2, 1: the first check costs one, the second meets the same position and costs
// nothing although the shield was cleared, and after a move of 0.1 the same box costs again. The
// position decides, not the object.
TEST_F(Track, AnObstacleAtOnePositionCostsOnce) {
    gm->HP = 3;
    gm->HP_Reset();
    Play();
    PutPair(0, 5);
    GameObject* box = BoxAhead("obstacle_a");
    gm->ObstacleChk();
    gm->noHit_Timer = 0;  // the shield is over
    gm->ObstacleChk();
    EXPECT_EQ(gm->c_HP, 2);
    box->SetPosition(box->Position() + Vec3(0, 0, 0.1f));
    gm->noHit_Timer = 0;
    gm->ObstacleChk();
    EXPECT_EQ(gm->c_HP, 1) << "moved, it is another obstacle position";
}

// A fall is felt: the camera shakes for a moment and comes back to rest where it was.
TEST_F(Track, AFallShakesTheCameraThenSettles) {
    GameObject* cam = gm->mCam->Child(0);
    ASSERT_NE(cam, nullptr);
    // The rest position is read before the fall, since afterwards the camera is already displaced.
    // It is local to the camera's parent, so movement of the parent does not count as shaking.
    const Vec3 home = cam->LocalPosition();
    Play();
    PutPair(50, gm->finDist - 20);
    gm->ObstacleChk();
    ASSERT_EQ(gm->GameOver, 2);
    float moved = 0;
    // Takes the largest offset over ten steps, because a shake can pass through the rest position
    // on any one of them.
    for (int i = 0; i < 10; ++i) {
        f.Step();
        moved = std::fmax(moved, (cam->LocalPosition() - home).Magnitude());
    }
    EXPECT_GT(moved, 0.1f);
    // The ten steps above already used part of the shake, so a full shake time from here is
    // certain to reach past its end. The comparison that follows is exact: the camera must be put
    // back, not just come close.
    f.RunSeconds(gm->kFallShakeSeconds);
    EXPECT_EQ(cam->LocalPosition(), home);
}

// The finish lies at 70, so 20 before it is z 50, where leaving the road is a fall, and 15 before
// it is z 55, where it no longer is. State 4 is already on the ground and can fall, state 2 is in
// the air and cannot.
TEST_F(Track, RunningOffTheTrackIsAFall) {
    struct Case {
        const char* what;
        float x, fromFinish;
        int jump;
        bool fall;
    } cases[] = {
        {"off the road", 50, 20, 0, true},
        {"off the road after a touchdown", 50, 20, 4, true},
        {"within 15 of the finish", 50, 15, 0, false},
        {"in the air", 50, 20, 2, false},
        {"on the road", 0, 20, 0, false},
    };
    for (const Case& c : cases) {
        Revive();
        Play();
        gm->Jump = c.jump;
        PutPair(c.x, gm->finDist - c.fromFinish);
        // A known starting value, so that the step back by Gameover_BackOffset can be read from z
        // afterwards.
        gm->tempPos = {0, 0, 30};
        gm->ObstacleChk();
        EXPECT_EQ(gm->GameOver == 2, c.fall) << c.what;
        if (!c.fall) continue;
        // A fall leaves -2 lives where a crash leaves -1, so the two ends can be told apart by the
        // count.
        EXPECT_EQ(gm->c_HP, -2) << c.what;
        EXPECT_FLOAT_EQ(gm->tempPos.z, 30 - gm->Gameover_BackOffset);
        EXPECT_EQ(gm->Char1Mat->renderQueue, 2002);
        EXPECT_EQ(gm->Char2Mat->renderQueue, 2002);
        EXPECT_EQ(gm->Char1bMat->renderQueue, 1999);
        EXPECT_EQ(gm->Char2bMat->renderQueue, 1999);
        EXPECT_EQ(gm->SpinChar1->FindChild("broken"), nullptr) << "a fall breaks nothing";
    }
}

TEST_F(Track, ShieldBlinksTheShellsAndEndsOpaque) {
    Play();
    PutPair(0, 5);
    GameObject* box = BoxAhead("obstacle_a");
    gm->ObstacleChk();
    Remove(box);
    float lowest = 1;
    // Samples the opacity after each frame and keeps the lowest. The blink passes through many
    // values, so a single sample could catch it while it is opaque.
    while (gm->noHit_Timer > 0) {
        f.RunFrames(1);
        lowest = std::fmin(lowest, gm->Char1bMat->GetColor().a);
    }
    // The timer has just run out, and the shells may still carry the last blink value. Two more
    // frames give the end of the shield time to restore them.
    f.RunFrames(2);
    EXPECT_LT(lowest, 0.5f) << "the shells flash during the shield";
    EXPECT_FLOAT_EQ(gm->Char1bMat->GetColor().a, 1);
    EXPECT_FLOAT_EQ(gm->Char2bMat->GetColor().a, 1);
}

// ---------------------------------------------------------------- coins

TEST_F(Track, ACoinTheRaysKeepMeetingCountsOnce) {
    Play();
    PutPair(0, 5);
    GameObject* coin = BoxAhead("coin_a");
    GameObject::Create("mesh", coin)->AddComponent<Animator>(CoinController());
    for (int i = 0; i < 3; ++i) gm->ObstacleChk();
    EXPECT_EQ(gm->CoinsTotal, 1);
    EXPECT_EQ(gm->coins_Text->text, "1");
    EXPECT_EQ(CoinAnim(coin)->CurrentState(), "Coin_collect");
    EXPECT_EQ(CountChildren(gm->Canvas.Get(), "oneUp(Clone)"), 1);
}

// Covers both halves of a group's life: the idle animation starts row by row in order of z, and a
// pick-up on one coin takes the others at the same z, here 4 to either side of the pair.
TEST_F(Track, CoinGroupRipplesAndTakesAWholeRowAtOnce) {
    GameObject* holder = GameObject::Create("holder");
    GameObject* group = GameObject::Create("c_rows", holder);
    group->SetPosition({0, 0.25f, 8});
    // Child order deliberately not by z: the group sorts.
    GameObject* back = Coin(group, {0, 0.25f, 10});
    std::vector<GameObject*> row = {Coin(group, {-4, 0.25f, 8}), Coin(group, {0, 0.25f, 8}), Coin(group, {4, 0.25f, 8})};
    auto* g = group->AddComponent<AnimPlay_AutoDelay>();
    f.RunFrames(1);
    for (GameObject* c : row) EXPECT_EQ(CoinAnim(c)->CurrentState(), "Coin_idle") << "a row starts together";
    EXPECT_EQ(CoinAnim(back)->CurrentState(), "");
    f.RunSeconds(0.3f);
    EXPECT_EQ(CoinAnim(back)->CurrentState(), "Coin_idle") << "the next z about 0.2 s later";

    PutPair(0, 7.5f);  // pick-up point 0.5 ahead: right on the middle coin
    f.RunFrames(1);
    EXPECT_EQ(gm->CoinsTotal, 3) << "the side coins go with their row";
    // The three collected coins have left the list and the one at z 10 remains, so the group is
    // not finished and no praise may show yet.
    EXPECT_EQ(g->gList.size(), 1u);
    EXPECT_EQ(CoolTexts(), 0);
    // With the pick-up point 0.5 ahead this reaches z 10, the last coin. Emptying the list is what
    // brings up the text and marks the parent, whose name must stay as it was.
    PutPair(0, 9.5f);
    f.RunFrames(1);
    EXPECT_EQ(gm->CoinsTotal, 4);
    EXPECT_EQ(CoolTexts(), 1);
    EXPECT_TRUE(f.log.Contains("Collected c_rows ,collectInfo0"));
    EXPECT_TRUE(holder->HasMark(marks::kCoinsCollected));
    EXPECT_EQ(holder->Name(), "holder");
}

// The first four groups stand at z 4, 7, 10 and 13 and their coins are all collected. The two
// under holderA share one text, holderB gets its own, and the group with No_AllCollectText counts
// its coin but stays silent.
TEST_F(Track, CoolTextShowsOncePerParent) {
    GameObject* a = GameObject::Create("holderA");
    GameObject* b = GameObject::Create("holderB");
    GameObject* quiet = GameObject::Create("holderQ");
    float z = 4;
    for (GameObject* parent : {a, a, b, quiet}) {
        GameObject* group = GameObject::Create("group", parent);
        group->SetPosition({0, 0.25f, z});
        Coin(group, {0, 0.25f, z});
        auto* g = group->AddComponent<AnimPlay_AutoDelay>();
        g->No_AllCollectText = parent == quiet;
        z += 3;
    }
    GameObject* missedGroup = GameObject::Create("missed", GameObject::Create("holderM"));
    missedGroup->SetPosition({0, 0.25f, 16});
    // At x 6 with no coin in the middle of its row, this one is never reached, so its group never
    // empties.
    Coin(missedGroup, {6, 0.25f, 16});
    missedGroup->AddComponent<AnimPlay_AutoDelay>();
    f.RunFrames(1);
    // Small steps of 0.25 with a frame after each bring the pick-up point past each group in turn.
    // A larger stride could jump over a coin.
    for (float pz = 3; pz < 18; pz += 0.25f) {
        PutPair(0, pz);
        f.RunFrames(1);
    }
    EXPECT_EQ(gm->CoinsTotal, 4);
    EXPECT_EQ(CoolTexts(), 2) << "one for holderA, one for holderB";
    EXPECT_EQ(quiet->Name(), "holderQ");
    EXPECT_EQ(missedGroup->Parent()->Name(), "holderM") << "a missed coin keeps its group silent";
}

// The three clones start with one coin each. TrampCoins() makes each group list all the coins
// under the common parent, so the same coin stands in three lists and must still be paid once: 3
// in total, not 9.
TEST_F(Track, TrampolineCoinsCountOnceInTotal) {
    GameObject* tmpl = GameObject::CreateTemplate("coin_tramp");
    GameObject* coin = GameObject::Create("coin", tmpl);
    GameObject::Create("mesh", coin)->AddComponent<Animator>(CoinController());
    tmpl->AddComponent<AnimPlay_AutoDelay>();
    GameObject* holder = GameObject::Create("trampCoins");
    for (float x : {-3.0f, 0.0f, 3.0f})
        GameObject::Clone(*tmpl, {x, 1, 6}, Quat::Identity(), holder)->GetComponent<AnimPlay_AutoDelay>()->TrampCoins();
    f.RunSeconds(0.6f);
    EXPECT_TRUE(f.log.Contains("ParentCoins coin_tramp(Clone)"));
    for (const auto& c : holder->Children()) EXPECT_EQ(c->GetComponent<AnimPlay_AutoDelay>()->gList.size(), 3u);
    // The coins hang at height 1, so the pair is raised to meet them. At z 5.5 the pick-up point
    // is at 6, on the middle coin.
    PutPair(0, 5.5f, 1);
    f.RunFrames(1);
    EXPECT_EQ(gm->CoinsTotal, 3) << "three coins, however many groups list them";
    EXPECT_EQ(CoolTexts(), 1);
}

// ---------------------------------------------------------------- arches

class Arches : public Track {
protected:
    // An arch piece as content builds it: the launcher-like component on child 0,
    // with a renderer of two materials and a glow child.
    Spring_Jump* Arch(GameObject* parent, Vec3 pos, bool multi = false) {
        GameObject* piece = GameObject::Create("arch_piece", parent);
        piece->SetPosition(pos);
        GameObject* arch = GameObject::Create("arch", piece);
        // The order of the materials matters: the arch test reads index 1, which starts with the
        // default colour and should end on the passed one.
        arch->AddComponent<MeshRenderer>()->SetSharedMaterials({Material::Make("glow"), gm->Arch_Def});
        GameObject::Create("glow", arch)->SetActive(false);
        auto* sj = arch->AddComponent<Spring_Jump>();
        sj->ArchPoint = true;
        sj->MultiArches = multi;
        sj->ArchFx = Curve::Constant(1);
        return sj;
    }
    // Moves 0.1 per frame, so the arch component sees the pair come near, pass and leave. A jump
    // straight to the end would skip the moment in which a pass is decided.
    void Walk(float from, float to) {
        for (float z = from; z <= to; z += 0.1f) {
            PutPair(0, z);
            f.RunFrames(1);
        }
    }
};

// passNear ends at 2 for an arch the pair went through and at 3 for one it went by. The second
// arch stands 3 to the side, so it counts as a miss and adds nothing to the speed.
TEST_F(Arches, PassRaisesTheTargetSpeedMissCountsOnce) {
    const float start = gm->move_targetSpeed;
    Spring_Jump* passed = Arch(nullptr, {0, 0.25f, 10});
    Spring_Jump* missed = Arch(nullptr, {3, 0.25f, 20});
    Walk(5, 30);
    EXPECT_EQ(passed->passNear, 2);
    EXPECT_NEAR(gm->move_targetSpeed, start + gm->move_SpeedAdd, 1e-5);
    EXPECT_EQ(missed->passNear, 3);
    EXPECT_EQ(gm->ar_MissCount, 1);
    // The glow ends on the passed colour and shows the glow child.
    const auto& mats = passed->Object().GetComponent<MeshRenderer>()->SharedMaterials();
    EXPECT_EQ(mats[1]->GetColor(), gm->Arch_Pass->GetColor());
    EXPECT_EQ(mats[1]->GetColor("_EmissionColor"), gm->Arch_Pass->GetColor("_EmissionColor"));
    EXPECT_TRUE(passed->Object().Child(0)->ActiveSelf());
}

TEST_F(Arches, TargetSpeedNeverExceedsItsLimit) {
    gm->move_targetSpeed = 0.95f;
    Arch(nullptr, {0, 0.25f, 10});
    Walk(8, 12);
    EXPECT_FLOAT_EQ(gm->move_targetSpeed, gm->move_Limits.y);
}

// The pair walks through the middle arch alone, but the two at 4 to either side must count as
// passed too. The speed rises by one move_SpeedAdd, not three, and the side arches are not misses.
TEST_F(Arches, AGroupLightsUpTogetherAndRaisesTheSpeedOnce) {
    const float start = gm->move_targetSpeed;
    GameObject* group = GameObject::Create("arches");
    std::vector<Spring_Jump*> arches = {Arch(group, {-4, 0.25f, 10}, true), Arch(group, {0, 0.25f, 10}, true),
                                        Arch(group, {4, 0.25f, 10}, true)};
    Walk(8, 14);
    for (Spring_Jump* a : arches) EXPECT_EQ(a->passNear, 2);
    EXPECT_NEAR(gm->move_targetSpeed, start + gm->move_SpeedAdd, 1e-5);
    EXPECT_EQ(gm->ar_MissCount, 0);
}

// ---------------------------------------------------------- moving obstacles

TEST_F(Track, MovingObstacleSlideAndGrowthScaleWithSpeed) {
    struct Case {
        float speed, slide, growth;
    } cases[] = {{0.05f, 0.5f, 0.25f}, {0.1f, 0.25f, 0.125f}};
    for (const Case& c : cases) {
        gm->MoveSpeed = c.speed;
        GameObject* obst = GameObject::Create("obstacle_mover");
        obst->SetPosition({0, 0, 5});
        GameObject::Create("body", obst)->SetLocalScale({2, 3, 2});
        // The child named Pos marks where the slide ends, 4 to the side. The body is child 0, the
        // part whose growth is checked below.
        GameObject::Create("Pos", obst)->SetLocalPosition({4, 0, 0});
        auto* anim = obst->AddComponent<ObstacleAnim>();
        anim->aMoveIntro = Curve::Linear(0, 0, 1, 1);
        anim->aScaleIntro = Curve::Linear(0, 0, 1, 1);
        anim->EndScale = {2, 3, 2};
        float t = 0, slid = -1, growStart = -1, grown = -1;
        while (t < 2 && grown < 0) {
            f.RunFrames(1);
            t += kDt;
            if (slid < 0 && anim->moveAdd >= 1 - 1e-4f) slid = t;
            if (growStart < 0 && anim->scaleAnimOn) growStart = t;
            if (growStart >= 0 && anim->scaleAdd >= 1 - 1e-4f) grown = t;
            // The pair leaves at once: a started slide still finishes.
            PutPair(0, -50);
        }
        EXPECT_NEAR(slid, c.slide, kDt + 1e-4) << c.speed;
        // The growth starts within the frame the slide passes 90 %.
        EXPECT_NEAR(growStart, 0.9f * c.slide, kDt + 1e-4) << c.speed;
        // One frame is added because the growth has already run during the frame in which its
        // start was noticed, so the plain difference is one step short.
        EXPECT_NEAR(grown - growStart + kDt, c.growth, kDt + 1e-4) << c.speed;
        EXPECT_GT(obst->Position().x, 3.4f);
        EXPECT_GT(obst->Child(0)->LocalScale().x, 1.5f);
        Remove(obst);
        // Brings the pair back from -50, so that the next obstacle finds it close enough to start
        // its slide.
        PutPair(0, -2.5f);
    }
}

// ---------------------------------------------------------------- rewards

TEST_F(Track, RewardBlockAwardsSavesAndCompletes) {
    struct Case {
        bool save;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        // Both keys are removed first, so that HasKey() below speaks about this case and not about
        // the one before it.
        f.prefs->DeleteKey(GameManager::CoinsKey());
        f.prefs->DeleteKey(GameManager::LevelKey());
        gm->SaveLoad = c.save;
        // A level pays for its first landing only, so the marks of the previous case must be
        // cleared or the second block would be ignored.
        gm->CoolShow = 0;
        gm->GameOver = 0;
        gm->CoinsTotal = 7;
        PutPair(0, 20);
        GameObject* block = Box("fin_25", {0, 0, 22}, {10, 0.2f, 10});
        f.log.Clear();
        gm->StartRoutine(gm->RewardCalc());
        f.RunSeconds(gm->HappyEnd_Delay + 0.1f);
        EXPECT_TRUE(f.log.Contains("rewardCol: fin_25"));
        EXPECT_EQ(gm->CoinsTotal, 32);
        EXPECT_EQ(gm->coins_Text->text, "32");
        EXPECT_EQ(gm->Moving, -2);
        EXPECT_EQ(f.prefs->HasKey(GameManager::CoinsKey()), c.save);
        if (c.save) {
            EXPECT_EQ(f.prefs->GetInt(GameManager::CoinsKey()), 32);
            EXPECT_EQ(f.prefs->GetInt(GameManager::LevelKey()), gm->Level + 1);
        }
        EXPECT_EQ(f.prefs->HasKey(GameManager::LevelKey()), c.save);
        GameObject* label = gm->Canvas->FindChild("awardLabel(Clone)");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetComponent<TextLabel>()->text, "+25");
        EXPECT_NE(gm->BG_Parent->FindChild("landFx(Clone)"), nullptr);
        EXPECT_EQ(gm->GameOver, 0);
        f.RunSeconds(1.0f);
        EXPECT_NE(gm->UI_Cam->FindChild("confetti(Clone)"), nullptr) << "confetti 1 s after the block was found";
        f.RunSeconds(1.1f);
        EXPECT_NE(gm->GameOver, 0) << "completed after HappyEnd_Delay";
        Remove(block);
        // Renamed so that the next case's FindChild() cannot pick up this label in place of its
        // own.
        label->SetName("shown");
    }
}

// The second landing with 40 changes neither the total nor the current award. Resetting CoolShow
// opens the level for another landing, which shows that a name without a number awards 0 and
// leaves the total at 25.
TEST_F(Track, OnlyTheFirstRewardLandingOfALevelCounts) {
    gm->RewardLand("25");
    gm->RewardLand("40");
    EXPECT_EQ(gm->CoinsTotal, 25);
    EXPECT_EQ(gm->CoinsCurrent, 25);
    EXPECT_EQ(CountChildren(gm->Canvas.Get(), "awardLabel(Clone)"), 1);
    // A block name that is not a number lands for nothing.
    gm->CoolShow = 0;
    gm->RewardLand("lots");
    EXPECT_EQ(gm->CoinsCurrent, 0);
    EXPECT_EQ(gm->CoinsTotal, 25);
}

TEST_F(Track, CoinTotalAndSavedLevelStopAtTheTopOfTheirRange) {
    // At the end of the range a pickup and a landing keep the total instead of wrapping.
    Play();
    PutPair(0, 5);
    gm->CoinsTotal = INT_MAX;
    BoxAhead("coin_a");
    gm->ObstacleChk();
    EXPECT_EQ(gm->CoinsTotal, INT_MAX);
    gm->SaveLoad = true;
    // One more level would overflow here, so the saved level must stay at INT_MAX instead of
    // becoming Level + 1.
    gm->Level = INT_MAX;
    gm->CoolShow = 0;
    gm->RewardLand("25");
    EXPECT_EQ(gm->CoinsTotal, INT_MAX);
    EXPECT_EQ(f.prefs->GetInt(GameManager::CoinsKey()), INT_MAX);
    EXPECT_EQ(f.prefs->GetInt(GameManager::LevelKey()), INT_MAX);
}

// The ball lies above the block and is met first. A collider named exactly ball is reported as an
// error and tried again, without using up the level's one landing, so the block still pays 10 once
// the ball is gone.
TEST_F(Track, RewardRoutineSkipsABallAndRetries) {
    PutPair(0, 20);
    GameObject* block = Box("fin_10", {0, 0, 22}, {10, 0.2f, 10});
    GameObject* ball = Box("ball", {0, 0.5f, 22});
    gm->StartRoutine(gm->RewardCalc());
    f.RunSeconds(gm->HappyEnd_Delay + 0.2f);
    EXPECT_TRUE(f.log.Contains(LogLevel::Error, "rewardCol: BUG ball"));
    EXPECT_EQ(gm->CoolShow, 0);
    ball->SetName("football");  // merely containing "ball": an ordinary collider
    f.RunFrames(1);
    EXPECT_TRUE(f.log.Contains(LogLevel::Info, "rewardCol: football"));
    Remove(ball);
    f.RunFrames(2);
    EXPECT_EQ(gm->CoinsTotal, 10);
    Remove(block);
}

TEST_F(Track, PowerBarShowsTheSpeedLevelAndFadesAfterTheLanding) {
    gm->move_targetSpeed = 1;  // speed level 8.4: fill 0.7
    RoutineHandle bar = gm->StartRoutine(gm->fJump_PowerBar());
    f.RunSeconds(2);
    EXPECT_NEAR(gm->fJump_Fill->fillAmount, 0.7f, 0.01f);
    EXPECT_FLOAT_EQ(gm->fJump_PowBar->alpha, 1);
    // Set by hand to act as the landing that the bar waits for. The bar must then fade out, and
    // its routine must end by itself.
    gm->CoolShow = 3;
    f.RunSeconds(1.2f);
    EXPECT_FLOAT_EQ(gm->fJump_PowBar->alpha, 0);
    EXPECT_FALSE(bar.IsRunning());
}

class NoReward : public Track {
protected:
    void SetUp() override { Start(false); }
};

// With no field to aim at, the jump lands at the finish plus the usual offset. The routine then
// finds no block, so the total stays at 5, but the level is saved as done and the run still
// completes.
TEST_F(NoReward, FinalJumpWithoutARewardFieldEndsTheLevelWithNoAward) {
    ASSERT_EQ(gm->RewardField(), nullptr);
    gm->CoinsTotal = 5;
    gm->LastJump = true;
    PutPair(0, gm->finDist - 1);
    gm->JumpStart();
    EXPECT_TRUE(f.log.Contains(LogLevel::Error, "No reward field"));
    EXPECT_FLOAT_EQ(gm->j_Pos.y, gm->finDist + gm->endLand_PosOffset);
    FlyOut();
    f.RunSeconds(gm->HappyEnd_Delay + 0.2f);
    EXPECT_TRUE(f.log.Contains(LogLevel::Error, "No reward block"));
    EXPECT_EQ(gm->CoinsTotal, 5);
    EXPECT_EQ(f.prefs->GetInt(GameManager::LevelKey()), gm->Level + 1) << "the level still counts as done";
    f.RunSeconds(gm->HappyEnd_Delay + 0.1f);
    EXPECT_NE(gm->GameOver, 0);
}

TEST_F(Track, RewardSearchGivesUpWhenNoBlockLiesUnderThePair) {
    PutPair(300, 20);  // far off the reward field
    gm->StartRoutine(gm->RewardCalc());
    // The search keeps trying for RewardSearch_Time after the delay, so the error may be expected
    // only once both have passed. The level still has to end after a further HappyEnd_Delay.
    f.RunSeconds(gm->HappyEnd_Delay + gm->RewardSearch_Time + 0.2f);
    EXPECT_TRUE(f.log.Contains(LogLevel::Error, "No reward block"));
    f.RunSeconds(gm->HappyEnd_Delay + 0.1f);
    EXPECT_NE(gm->GameOver, 0);
}

// ------------------------------------------------ the default scene, end to end

// Whole levels of the default content, headless, each launch a fresh process with
// the same data folder.
class DefaultScene : public ::testing::Test {
protected:
    LogCapture log;
    std::filesystem::path dir;
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<Engine> engine;
    int ending = 0;  // how the run ended: 1 completed, 2 failed

    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Anything left there by an earlier process with the same id is removed first.
        dir = std::filesystem::temp_directory_path() / ("tints-track-e2e-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        Quit();
        std::filesystem::remove_all(dir);
    }
    // The order matters: the engine holds a plain pointer to the preference store, so the engine
    // has to be gone before the store is released.
    void Quit() {
        if (engine) engine->Clear();
        engine.reset();
        prefs.reset();
    }
    // Static state outlives an engine, so it is reset here to make the launch behave like a new
    // process. The returned reference belongs to the current engine and is dead after the next
    // Launch() or Quit(); copy values out before that.
    GameManager& Launch(int level = -1, const std::string& levelsFile = "") {
        Quit();
        GameFixture::ResetProcessStatics();
        engine = std::make_unique<Engine>();
        prefs = std::make_unique<PreferenceStore>(dir / "prefs.txt");
        engine->prefs = prefs.get();
        ContentOptions o;
        o.assetsDir = std::string(TINTS_SOURCE_DIR) + "/assets";
        o.levelsFile = levelsFile;
        o.forceLevel = level;
        o.withAds = false;
        o.withAnalytics = false;
        RegisterGameScene(*engine, o);
        engine->LoadSceneNow(kGameSceneName);
        return *GameManager::instance;
    }
    // A player who touches at 0.5 s, lets go at `release` (never if negative) and
    // otherwise does what a tutorial prompt asks. Stops once an end screen is up.
    void Play(float release, float seconds) {
        // The release time is compared with the engine's clock, and after the release it is set to
        // 1e9 so that the branch cannot run again. A time scale of 0 means a prompt has stopped
        // the game, and the finger is switched to its other state to answer it.
        bool down = false, started = false;
        ending = 0;
        for (int frame = 0; frame < static_cast<int>(seconds / kDt); ++frame) {
            const double t = engine->time.time;
            if (!started && t >= 0.5) {
                engine->input.Press({0.5f, 0.5f});
                started = down = true;
            } else if (down && release >= 0 && t >= release && Time::TimeScale() > 0 && frame > 0 &&
                       release < 1e8f) {
                engine->input.Release({0.5f, 0.5f});
                down = false;
                release = 1e9f;  // once
            } else if (Time::TimeScale() == 0) {  // a prompt waits for the other finger state
                if (down)
                    engine->input.Release({0.5f, 0.5f});
                else
                    engine->input.Press({0.5f, 0.5f});
                down = !down;
            }
            engine->Frame(kDt);
            // A failure is turned into its screen (20) in the frame it happens.
            const GameManager* gm = GameManager::instance.Get();
            if (gm && gm->GameOver == 20) {
                // CoolShow at 3 or more means a reward landing happened, so the end screen stands
                // for a completed level. If the time runs out before any end screen, ending stays
                // 0 and matches neither result.
                ending = gm->CoolShow >= 3 ? 1 : 2;
                return;
            }
        }
    }
};

TEST_F(DefaultScene, LevelOneCompletesAwardsAndSavesTheNextLevel) {
    GameManager& gm = Launch();
    ASSERT_EQ(gm.Level, 1);
    Play(-1, 120);
    EXPECT_EQ(ending, 1);
    EXPECT_TRUE(log.Contains("rewardCol: fin_"));
    // Copied here because the second Launch() below destroys the game manager that gm refers to.
    const int coins = gm.CoinsTotal;
    EXPECT_GE(gm.CoinsCurrent, 10) << "the award of the block landed on";
    EXPECT_GT(coins, gm.CoinsCurrent) << "plus the coins picked up on the way";
    EXPECT_EQ(prefs->GetInt(GameManager::CoinsKey()), coins);
    EXPECT_EQ(prefs->GetInt(GameManager::LevelKey()), 2);

    GameManager& next = Launch();
    EXPECT_EQ(next.Level, 2);
    EXPECT_EQ(next.CoinsTotal, coins);
}

// Each arch the pair passes glows and tints through copies of its materials, taken from
// spares set aside at the reset: a track with more arches than the stored levels have
// must not run them dry (the copies would be allocated while the pair runs).
TEST_F(DefaultScene, ATrackOfArchesKeepsSparesForEveryArch) {
    // Forty road rows that alternate between the two arch pieces, twenty of each, which is why the
    // sum of the two ArchesBuilt counters must be 40.
    std::string level;
    for (int i = 0; i < 40; ++i) level += i % 2 ? "r1;a2/" : "r1;a/";
    level += "f1";
    const std::filesystem::path file = dir / "arches.txt";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before Launch() reads it. The long track is the third level, the one that Launch(3) forces.
    std::ofstream(file) << "A#r1/f1#B#r1/f1#C#" << level << "#";
    GameManager& gm = Launch(3, file.string());
    Play(0.7f, 120);
    EXPECT_EQ(ending, 1);
    EXPECT_EQ(gm.ArchesBuilt[0] + gm.ArchesBuilt[1], 40);
    EXPECT_GT(Material::SpareInstances(), 0);
}

TEST_F(DefaultScene, RunningIntoObstaclesFailsTheRun) {
    // Gate rows leave only the centre open; a pair resting apart meets both gates.
    const std::string level = "r1/r1;3/r1;3/r1;3/r1/r1/f1";
    const std::filesystem::path file = dir / "gates.txt";
    std::ofstream(file) << "A#" << level << "#B#" << level << "#C#" << level << "#";
    GameManager& gm = Launch(3, file.string());  // past the tutorial levels
    // The finger goes down at 0.5 s and is let go at 3 s. From then on the pair rests apart and
    // runs into the gates, and holding on would keep it in the open centre.
    Play(3, 60);
    EXPECT_EQ(ending, 2);
    EXPECT_TRUE(log.Contains("obstHit: obstacle_gate"));
    EXPECT_LT(gm.c_HP, 0);
    // A failed run must not save a level, so the key is still missing in the fresh folder.
    EXPECT_FALSE(prefs->HasKey(GameManager::LevelKey()));
}

}  // namespace
