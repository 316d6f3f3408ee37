// The default game scene: it builds, binds what the game manager binds, carries a
// template for every road name with the children the level text switches on, and
// every level of assets/levels.txt builds a track without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ads/AdsConfigProvider.h"
#include "ads/AdsDisplay.h"
#include "analytics/AnalyticsTracker.h"
#include "app/TrackDump.h"
#include "content/DefaultScene.h"
#include "content/Layers.h"
#include "content/LevelAssets.h"
#include "content/RoadCatalogue.h"
#include "content/Tutorials.h"
#include "decor/LookAt_Cam.h"
#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paint.h"
#include "platform/Physics.h"
#include "platform/Trail.h"
#include "platform/UI.h"
#include "screens/UI_Objs.h"
#include "support/GameFixture.h"
#include "track/AnimPlay_AutoDelay.h"
#include "track/ObstacleAnim.h"
#include "track/Spring_Jump.h"

namespace {

using namespace tints;
namespace content = tints::content;

// Shared by the fixture, the level-override test and the comparison with the built-in texts. The
// path is fixed from a compile-time macro, so one place decides which asset folder all of them
// read.
const std::string kAssets = std::string(TINTS_SOURCE_DIR) + "/assets";

// A failed read is a non-fatal failure: the path and the reader's error are reported and the
// caller still gets a string back. A test comparing that string goes on to report its own mismatch
// as well.
std::string ReadFile(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(content::ReadTextFile(path, text, error)) << path << ": " << error;
    return text;
}

// An engine with the default scene; the first frame (and the first level reset) runs
// in Build.
class ContentScene : public ::testing::Test {
protected:
    // Declared ahead of the engine on purpose: members are constructed in order and destroyed in
    // reverse, so the capture exists before the engine does and outlives it.
    LogCapture log;
    Engine engine;

    // Empties the engine while both members are still whole, so the scene's objects go before any
    // member is destroyed.
    void TearDown() override { engine.Clear(); }

    // Resets the process-wide statics before the scene is registered, so a manager left by an
    // earlier test cannot be taken for this one's. The load is immediate, and one frame of 1/30 s
    // then runs the first level reset. The returned reference lasts only as long as that scene:
    // tests that call engine.Clear() or reload must take a new one. Ads and analytics stay off
    // unless services is true.
    GameManager& Build(int level = -1, bool services = false, bool templatesOnDemand = false) {
        tints::testing::GameFixture::ResetProcessStatics();
        ContentOptions o;
        o.assetsDir = kAssets;
        o.forceLevel = level;
        o.templatesOnDemand = templatesOnDemand;
        o.withAds = services;
        o.withAnalytics = services;
        RegisterGameScene(engine, o);
        EXPECT_TRUE(engine.LoadSceneNow(kGameSceneName));
        engine.Frame(1.0f / 30);
        return *GameManager::instance;
    }

    // Every line above or beside Info counts as a problem, warnings and errors alike. The texts
    // are copied out, so the list does not change when more is logged. Build does not empty the
    // log, so in a test that builds twice the lines of both builds are here.
    std::vector<std::string> Problems() const {
        std::vector<std::string> out;
        for (const auto& [level, text] : log.Lines())
            if (level != LogLevel::Info) out.push_back(text);
        return out;
    }
};

// The size test must come first: with a name shorter than the ending the subtraction would wrap
// round. For "b1" and "0.5" it stops at 2 < 3 and never forms 2 - 3.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The true asks for inactive objects too. Templates keep their obstacle holders switched off, and
// the tests have to find the colliders under them all the same. Callers that want only what is in
// play filter by ActiveInHierarchy afterwards.
template <class T>
std::vector<T*> ComponentsUnder(const GameObject& obj) {
    std::vector<T*> out;
    obj.GetComponentsInChildren(out, true);
    return out;
}

// ---------------------------------------------------------------- the scene

TEST_F(ContentScene, BuildsTheRigExactlyAsTheGameManagerBindsIt) {
    GameManager& gm = Build();
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(Problems().empty()) << Problems().front();

    ASSERT_TRUE(gm.Mesh1 && gm.Mesh2);
    EXPECT_EQ(gm.Mesh1->Name(), "Mesh");
    for (const Ref<GameObject>* spin : {&gm.SpinChar1, &gm.SpinChar2}) {
        ASSERT_TRUE(*spin);
        ASSERT_NE((*spin)->Child(0), nullptr) << "the intact shell";
        EXPECT_NE((*spin)->Child(0)->GetComponent<MeshRenderer>(), nullptr);
    }
    // Either character material will do for each trail here; the check after the loop then ties
    // the first trail to the first character's material.
    for (const Ref<GameObject>* paint : {&gm.PaintP1, &gm.PaintP2}) {
        ASSERT_TRUE(*paint);
        auto* trail = (*paint)->GetComponent<TrailRenderer>();
        ASSERT_NE(trail, nullptr);
        EXPECT_TRUE(trail->material == gm.Char1Mat || trail->material == gm.Char2Mat);
    }
    EXPECT_EQ(gm.PaintP1->GetComponent<TrailRenderer>()->material, gm.Char1Mat);
    ASSERT_TRUE(gm.JumpPivot && gm.mAnim);
    // Child order under PlayerPivot is part of the rig's contract: the jump pivot has to be child
    // 0, as the camera has to be child 0 of its own rig below.
    EXPECT_EQ(gm.JumpPivot.Get(), gm.PlayerPivot->Child(0));
    EXPECT_NE(gm.mAnim->controller->Find("Start"), nullptr);
    EXPECT_TRUE(gm.StencilM1 && gm.StencilM2);
    EXPECT_EQ(gm.StencilM1->Name(), "Stencil_TrailMask");
    ASSERT_TRUE(gm.Char1 && gm.Char2 && gm.Char1M && gm.Char2M);
    EXPECT_EQ(gm.Char1->Parent(), gm.Char1M->Parent()) << "targets and characters share one parent space";

    ASSERT_TRUE(gm.mCam);
    ASSERT_NE(Camera::Main(), nullptr);
    EXPECT_EQ(&Camera::Main()->Object(), gm.mCam->Child(0)) << "the camera is the rig's child 0";
    EXPECT_NE(gm.cam_defPos, Vec3{});
    EXPECT_EQ(gm.camRots.size(), 4u);
}

// --level N: the first scene starts at N; the scene "Next" reloads plays the saved level.
TEST(ContentSceneLevel, TheAskedLevelStartsPlayAndNextFollowsTheSave) {
    tints::testing::GameFixture f;  // the engine with a preference store of its own
    tints::testing::GameFixture::ResetProcessStatics();
    ContentOptions o;
    o.assetsDir = kAssets;
    o.forceLevel = 3;
    o.withAds = false;
    o.withAnalytics = false;
    RegisterGameScene(f.engine, o);
    ASSERT_TRUE(f.engine.LoadSceneNow(kGameSceneName));
    f.engine.Frame(1.0f / 30);
    // The forced level has to have won before the save is touched; otherwise the 4 found after the
    // reload would not show that the two sources take turns.
    ASSERT_EQ(GameManager::instance->Level, 3);
    f.prefs->SetInt(GameManager::LevelKey(), 4);  // as the reward landing of level 3 saves it
    GameManager::instance->NextLevel();
    // The reload and the new scene's first level reset happen inside frames, so two are run before
    // anything is checked. The old manager is replaced on the way, which is why the instance is
    // fetched again and tested before it is used.
    f.engine.Frame(1.0f / 30);
    f.engine.Frame(1.0f / 30);
    ASSERT_TRUE(GameManager::instance);
    EXPECT_EQ(GameManager::instance->Level, 4);
}

// The progress bar hides what lies behind it, and the run's seconds read as a clock
// on a backing of their own rather than as a bare grey number on the sky.
TEST_F(ContentScene, HudProgressIsSolidAndTheTimerWearsAClock) {
    GameManager& gm = Build();
    const GameObject* progress = gm.Canvas->FindDescendant("Progress");
    ASSERT_NE(progress, nullptr);
    const std::vector<Image*> bar = ComponentsUnder<Image>(*progress);
    // An empty list would let the loop below pass without looking at a single image.
    ASSERT_FALSE(bar.empty());
    for (const Image* img : bar) EXPECT_EQ(img->color.a, 1.0f) << img->Object().Name();
    ASSERT_TRUE(gm.ScoreT);
    const GameObject* timer = gm.ScoreT->Object().Parent();
    ASSERT_NE(timer, nullptr);
    EXPECT_NE(timer->FindDescendant("ClockIcon"), nullptr);
    const Image* backing = timer->GetComponent<Image>();
    ASSERT_NE(backing, nullptr);
    // The backing may be slightly see-through but no less than 0.7 opaque. The darkness limit is
    // on the sum of the three channels: 0.1 + 0.1 + 0.2 = 0.4 passes, while a mid grey of 0.5 each
    // sums to 1.5 and fails.
    EXPECT_GE(backing->color.a, 0.7f);
    EXPECT_LT(backing->color.r + backing->color.g + backing->color.b, 1.0f) << "dark under white digits";
    EXPECT_EQ(gm.ScoreT->color.a, 1.0f);
}

// Each ball wears a dark rim that faces the camera, just outside its edge, so a ball
// over ground of its own colour still reads as a ball; it goes with the shell.
TEST_F(ContentScene, EachBallHasACameraFacingRimJustOutsideItsEdge) {
    GameManager& gm = Build();
    for (const Ref<GameObject>* spin : {&gm.SpinChar1, &gm.SpinChar2}) {
        GameObject* shell = (*spin)->Child(0);
        ASSERT_NE(shell, nullptr);
        GameObject* rim = shell->FindChild("Rim");
        ASSERT_NE(rim, nullptr);
        EXPECT_NE(rim->GetComponent<LookAt_Cam>(), nullptr);
        GameObject* ring = rim->FindChild("RimMesh");
        ASSERT_NE(ring, nullptr);
        auto* mr = ring->GetComponent<MeshRenderer>();
        ASSERT_NE(mr, nullptr);
        EXPECT_EQ(mr->mesh, MeshKind::Ring);
        // The ring's inner edge is 0.4 of its size, the ball's radius 0.5 of the shell's.
        const float inner = 0.4f * ring->LocalScale().x, outer = 0.5f * ring->LocalScale().x;
        // Together the limits keep the ring's size between 1.125 and 1.25. At 1.2 the inner edge
        // is 0.48, just under the ball's radius of 0.5 so no gap shows between them, and the outer
        // edge is 0.6, which leaves a visible band of 0.1.
        EXPECT_LT(inner, 0.5f);
        EXPECT_GT(inner, 0.45f);
        EXPECT_GT(outer, 0.55f);
        const Color c = mr->Material()->GetColor();
        EXPECT_LT(c.r + c.g + c.b, 0.6f) << "dark against any palette";
    }
}

// Covers the bindings that are values rather than rig objects. A list that is too short or a
// missing colour property would otherwise show up only when the game reads it in play.
TEST_F(ContentScene, BindsUiMaterialsPalettesCurvesAndLayers) {
    GameManager& gm = Build();
    ASSERT_TRUE(gm.Canvas);
    const auto* canvas = gm.Canvas->GetComponent<tints::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->referenceResolution, (Vec2{1080, 1920}));
    EXPECT_TRUE(gm.coins_Text && gm.ScoreT && gm.progress_point && gm.progress_LvlC && gm.progress_LvlN);
    EXPECT_TRUE(gm.fJump_PowBar && gm.fJump_Fill && gm.IntroTrail_L && gm.IntroTrail_R);
    EXPECT_TRUE(gm.UI_Cam && gm.Stencil_BG && gm.IntroTuts);
    // A build with no forced level shows level 1 as current and 2 as next.
    EXPECT_EQ(gm.progress_LvlC->text, "1");
    EXPECT_EQ(gm.progress_LvlN->text, "2");

    for (const MaterialRef* m : {&gm.Char1Mat, &gm.Char2Mat, &gm.Char1bMat, &gm.Char2bMat, &gm.EnvirMat, &gm.EnvirMat_rew, &gm.startMat, &gm.startMat_Trail, &gm.Arch_Def,
                                 &gm.Arch_Pass})
        EXPECT_NE(*m, nullptr);
    // The colour cycle reads cm_2 and cm_Rainbow up to len(cm_1) - 2.
    ASSERT_GE(gm.cm_1.size(), 3u);
    // The highest index read is size - 2, so size - 1 entries are enough: with 5 in cm_1 the last
    // index is 3 and 4 entries will do, 4 + 1 >= 5. Adding on the left rather than subtracting on
    // the right keeps the unsigned sizes from wrapping.
    EXPECT_GE(gm.cm_2.size() + 1, gm.cm_1.size());
    EXPECT_GE(gm.cm_Rainbow.size() + 1, gm.cm_1.size());
    ASSERT_FALSE(gm.bg_Colors.empty());
    // Equal lengths mean that an index valid for one list is valid for the other.
    EXPECT_EQ(gm.bg_Colors.size(), gm.envir_Colors.size());
    for (const MaterialRef& m : gm.bg_Colors) EXPECT_TRUE(m->HasColor("_Tint")) << m->name;
    for (const MaterialRef& m : gm.envir_Colors) EXPECT_TRUE(m->HasColor("_HeightFogColor")) << m->name;
    EXPECT_NE(gm.fJump_PowColors.Evaluate(0), gm.fJump_PowColors.Evaluate(1));

    for (const Curve* c : {&gm.aCamCurve, &gm.aTrailJump, &gm.aSquishCurve, &gm.aJumpCurve})
        EXPECT_GE(c->Length(), 2);
    // The camera curve has to begin at 0 and end at 1; what it does between the ends is left free.
    EXPECT_NEAR(gm.aCamCurve.Evaluate(0), 0, 1e-5);
    EXPECT_NEAR(gm.aCamCurve.Evaluate(1), 1, 1e-5);

    // The ground mask must be exactly this one bit, while the obstacle mask need only contain the
    // three layers below and may hold others, except the ground. If ground counted as an obstacle,
    // rolling over a road would look like a hit.
    EXPECT_EQ(gm.CollisionLayers, LayerBit(content::kGroundLayer));
    for (int layer : {content::kObstacleLayer, content::kCoinLayer, content::kRewardLayer})
        EXPECT_TRUE(gm.ObstLayers & LayerBit(layer));
    EXPECT_FALSE(gm.ObstLayers & LayerBit(content::kGroundLayer)) << "roads and ramps are never obstacles";
}

// ---------------------------------------------------------------- road templates

// A template's tree as text: names, switches, placement and components, depth first.
void Describe(const GameObject& o, std::string& out) {
    // Compared as plain text, so two trees are equal only if their children also come in the same
    // order. Just the object's own switch is written, not whether its parents are on. Rotation is
    // not part of the text, and to_string rounds to six decimals, so smaller differences do not
    // show.
    out += o.Name() + (o.ActiveSelf() ? " on " : " off ");
    for (float v : {o.LocalPosition().x, o.LocalPosition().y, o.LocalPosition().z, o.LocalScale().x,
                    o.LocalScale().y, o.LocalScale().z})
        out += std::to_string(v) + ' ';
    // Components are compared by number, not by type. The braces keep the nesting: without them a
    // grandchild and a second child would give the same text.
    out += std::to_string(o.Layer()) + ' ' + std::to_string(o.Components().size()) + " {";
    for (const auto& child : o.Children()) Describe(*child, out);
    out += "}";
}

// Templates built on demand (road panels, coin groups, trampoline rows) are the ones
// built up front, and so is every track laid with them.
TEST_F(ContentScene, TemplatesBuiltOnDemandAreTheUpFrontOnesAndLayTheSameTrack) {
    // Members of the manager are named by pointers to members, so one loop can put the three kinds
    // of template through the same checks.
    struct Kind {
        const char* what;
        std::vector<Ref<GameObject>> GameManager::*list;
        GameObject* (GameManager::*get)(size_t);
        std::string_view (*name)(const GameManager&, size_t);
        bool inEveryLevel;  // else only level 30 is sure to use one
    };
    const Kind kinds[] = {
        {"panel", &GameManager::pBG_Pannels, &GameManager::PanelTemplate,
         [](const GameManager& gm, size_t k) { return gm.PanelName(k); }, true},
        {"coins", &GameManager::pCoins, &GameManager::CoinTemplate,
         [](const GameManager& gm, size_t k) {
             // The name is looked up and must lead back to the same index. If entry 3 bore the
             // name of entry 1 and the search gave 1, this would return an empty view and the
             // check for non-empty names below would fail. The view points into the manager's own
             // list and must not outlive it.
             const int found = gm.CoinIndex(gm.CoinNames[k]);
             return found == static_cast<int>(k) ? std::string_view(gm.CoinNames[k]) : std::string_view();
         },
         true},
        {"trampolines", &GameManager::pTrampolines, &GameManager::TrampolineTemplate,
         [](const GameManager& gm, size_t k) {
             const int found = gm.TrampolineIndex(gm.TrampolineNames[k]);
             return found == static_cast<int>(k) ? std::string_view(gm.TrampolineNames[k]) : std::string_view();
         },
         false},
    };
    constexpr size_t kKinds = std::size(kinds);
    for (int level : {5, 30}) {
        SCOPED_TRACE(level);
        engine.random.Seed(1);  // the scenery is drawn at random: the same draws for both
        GameManager& upFront = Build(level);
        std::vector<std::string> expected[kKinds];
        // The expected trees are kept as text because the Clear below destroys the templates and
        // the manager they belong to; upFront must not be used after it.
        for (size_t i = 0; i < kKinds; ++i)
            for (const auto& t : upFront.*kinds[i].list) Describe(*t, expected[i].emplace_back());
        JsonWriter expectedTrack;
        FormatTrackDump(upFront, expectedTrack);
        engine.Clear();

        engine.random.Seed(1);
        GameManager& gm = Build(level, false, true);
        JsonWriter track;
        FormatTrackDump(gm, track);
        // The dump is taken straight after the build, before the test asks for a template itself,
        // so it shows the track as laid from whatever the build made on demand.
        EXPECT_EQ(track.Text(), expectedTrack.Text());
        for (size_t i = 0; i < kKinds; ++i) {
            const Kind& kind = kinds[i];
            SCOPED_TRACE(kind.what);
            auto& list = gm.*kind.list;
            // Templates not yet built still have their place in the list as empty entries, so an
            // index means the same in both modes.
            ASSERT_EQ(list.size(), expected[i].size());
            const auto built = [&list] {
                return std::count_if(list.begin(), list.end(), [](const auto& p) { return bool(p); });
            };
            // Must be counted before the getters run below, since each of them may fill an entry
            // and hide how few the track needed.
            const auto builtByTheTrack = built();
            if (kind.inEveryLevel || level == 30) {
                EXPECT_GT(builtByTheTrack, 0);
            }
            // Half is taken in whole numbers: of 53 entries at most 25 may be built, as 53 / 2 is
            // 26 and the check is strict.
            EXPECT_LT(builtByTheTrack, static_cast<long>(list.size()) / 2) << "a level uses a few";
            for (size_t k = 0; k < list.size(); ++k) EXPECT_FALSE(kind.name(gm, k).empty()) << k;
            EXPECT_EQ(built(), builtByTheTrack) << "finding a name builds nothing";
            for (size_t k = 0; k < list.size(); ++k) {
                // For an entry the track already used this has to return the existing template,
                // for the rest a newly built one; in both cases the tree must match the one built
                // up front.
                GameObject* t = (gm.*kind.get)(k);
                ASSERT_NE(t, nullptr) << k;
                EXPECT_EQ(t->Name(), kind.name(gm, k));
                std::string got;
                Describe(*t, got);
                EXPECT_EQ(got, expected[i][k]) << k;
            }
            // One past the last entry must give null rather than read beyond the list.
            EXPECT_EQ((gm.*kind.get)(list.size()), nullptr);
        }
        engine.Clear();
    }
}

// The track build finds what it needs in a panel by child name, so this walks every road name and
// checks the names, layers and switches it relies on. Reward fields follow other rules and leave
// the loop early.
TEST_F(ContentScene, EveryRoadNameHasItsTemplateWithRoadMeshObstaclesAndMarkers) {
    GameManager& gm = Build();
    // Names and templates are parallel lists; the loop uses one index for both.
    ASSERT_EQ(gm.pBG_Pannels.size(), gm.RoadNames.size());
    int reward = -1;
    for (size_t i = 0; i < gm.RoadNames.size(); ++i) {
        const std::string& name = gm.RoadNames[i];
        SCOPED_TRACE(name);
        ASSERT_TRUE(gm.pBG_Pannels[i]);
        const GameObject& panel = *gm.pBG_Pannels[i];
        EXPECT_EQ(panel.Name(), name);
        const GameObject* mesh = panel.FindChild(name);
        ASSERT_NE(mesh, nullptr) << "road mesh child";
        if (content::IsRewardFieldName(name)) {
            // Keeps the first reward field's index; any later ones leave it alone.
            if (reward < 0) reward = static_cast<int>(i);
            continue;
        }
        // The ending of the name sets the length: "0.5" stands for half a mesh, "1.5" for one and
        // a half, and any other name must have the mesh at full length.
        const float expectScale = EndsWith(name, "0.5") ? 0.5f : EndsWith(name, "1.5") ? 1.5f : 1.0f;
        EXPECT_FLOAT_EQ(mesh->LocalScale().z, expectScale);
        EXPECT_FALSE(ComponentsUnder<BoxCollider>(*mesh).empty()) << "ground to run on";
        for (BoxCollider* ground : ComponentsUnder<BoxCollider>(*mesh))
            EXPECT_EQ(ground->Object().Layer(), content::kGroundLayer);

        for (const std::string& obst : content::ObstacleNames()) {
            // The track build prefers the child named like the token plus one space.
            const GameObject* holder = panel.FindChild(obst + " ");
            ASSERT_NE(holder, nullptr) << obst;
            // Holders start switched off, so a panel is free of obstacles until the level text
            // turns some on.
            EXPECT_FALSE(holder->ActiveSelf()) << obst;
            std::vector<Collider*> colliders = ComponentsUnder<Collider>(*holder);
            ASSERT_FALSE(colliders.empty()) << obst;
            std::vector<float> xs;
            for (Collider* c : colliders) {
                EXPECT_NE(c->Object().Name().find("obstacle"), std::string::npos) << obst;
                EXPECT_TRUE(gm.ObstLayers & LayerBit(c->Object().Layer())) << obst;
                // Collected first and compared afterwards, because a collider's mirror may come
                // later in the list. One at x 7 needs another at -7, as 7 + -7 = 0; one at 0 is
                // its own mirror.
                xs.push_back(c->Object().Position().x);
            }
            // Symmetric about the centre line: every collider has its mirror (or is on it).
            for (float x : xs)
                EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [x](float o) { return std::fabs(o + x) < 1e-3f; }))
                    << obst << " at x " << x;
        }
        for (const char* marker : content::kPieceMarkers) {
            const GameObject* m = panel.FindChild(marker);
            ASSERT_NE(m, nullptr) << marker;
            EXPECT_TRUE(ComponentsUnder<Collider>(*m).empty()) << marker << " is only a name";
        }
    }
    // The reward tests below take the field as entry 44 directly, so adding a road name ahead of
    // it means changing them too.
    EXPECT_EQ(reward, 44);
    EXPECT_GE(reward, 1);
}

// Each block shows its award on its top, on the block it names, flat and inside the
// field's width, with no collider to change where the final jump lands.
TEST_F(ContentScene, EachRewardBlockShowsItsAwardOnItsTop) {
    GameManager& gm = Build();
    // The quarter turn about y lays the field's own x axis along the track. That is why the
    // block's extent along world z is taken from its x scale below.
    GameObject* field = GameObject::Clone(*gm.pBG_Pannels[44], Vec3{0, 0.3f, 100}, Quat::Euler(0, 90, 0), nullptr);
    std::vector<const GameObject*> blocks, awards;
    for (const auto& c : field->Children()) {
        // rfind with start 0 can match only at index 0, which makes it a test for how the name
        // begins.
        if (c->Name().rfind("fin_", 0) == 0) blocks.push_back(c.get());
        if (c->Name() == "Award") awards.push_back(c.get());
    }
    // Blocks and awards are paired by their order among the field's children, so equal counts are
    // needed before awards[i] may be read, and each award must be listed in the order of its
    // block.
    ASSERT_EQ(awards.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const GameObject& block = *blocks[i];
        const float half = block.LossyScale().x * 0.5f, top = block.Position().y + block.LossyScale().y * 0.5f;
        // "fin_200": three digits take at least 2 bars each.
        ASSERT_GE(awards[i]->ChildCount(), 2 * static_cast<int>(block.Name().size() - 4)) << block.Name();
        for (const auto& bar : awards[i]->Children()) {
            const Vec3 p = bar->Position();
            EXPECT_GT(p.y, top) << block.Name();
            EXPECT_LT(p.y, top + 0.2f) << block.Name();
            EXPECT_GT(p.z, block.Position().z - half) << block.Name() << ": on its own block";
            EXPECT_LT(p.z, block.Position().z + half) << block.Name();
            EXPECT_LT(std::fabs(p.x), 9) << block.Name();
            EXPECT_EQ(bar->GetComponent<BoxCollider>(), nullptr);
        }
    }
}

// The final jump may land anywhere along the row, so a gap would leave a landing without a block.
// The children are gathered as extents along the track, sorted, and then compared pair by pair.
TEST_F(ContentScene, RewardFieldBlocksRiseAlongTheTrackWithoutGaps) {
    GameManager& gm = Build();
    GameObject* field = GameObject::Clone(*gm.pBG_Pannels[44], Vec3{0, 0.3f, 100}, Quat::Euler(0, 90, 0), nullptr);
    struct Block {
        float z0, z1;
        int coins;
    };
    std::vector<Block> blocks;
    for (const auto& c : field->Children()) {
        const std::string& name = c->Name();
        if (name.rfind("fin_", 0) != 0) continue;
        int coins = 0;
        // The coins come from the digits after the four characters of "fin_": "fin_200" gives 200.
        // A name with anything else behind the prefix stops the test.
        ASSERT_TRUE(ParseInt32(name.substr(4), coins)) << name;
        EXPECT_TRUE(gm.ObstLayers & LayerBit(c->Layer())) << name;
        ASSERT_NE(c->GetComponent<BoxCollider>(), nullptr) << name;
        // The field is turned 90 degrees: each block's world z extent.
        const float half = c->LossyScale().x * 0.5f;
        // A block centred at z 105 with a length of 10 is stored as 100 to 110, so the next one
        // has to begin at 110.
        blocks.push_back({c->Position().z - half, c->Position().z + half, coins});
    }
    ASSERT_GE(blocks.size(), 5u);
    // The children need not be listed in track order, and the neighbour checks only make sense
    // once they are. The first block must then start where the field was placed, at 100.
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.z0 < b.z0; });
    EXPECT_NEAR(blocks.front().z0, 100, 1e-3);
    for (size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_NEAR(blocks[i].z0, blocks[i - 1].z1, 1e-3) << "blocks touch";
        EXPECT_GT(blocks[i].coins, blocks[i - 1].coins) << "coins rise along the row";
    }
    // The slowest final jump lands 10 past the field, the fastest (speed level 8.4)
    // 178 past it plus a bounce of up to 7: all on blocks.
    for (float z : {110.0f, 150.0f, 300.0f}) {
        // Cast at x 7, the rest lane of a character, from 2 above zero down to -3. With the field
        // at 100 the slowest jump lands at 110; the farthest case, 178 + 7 past it, is 285, so 300
        // leaves some room.
        auto hit = Physics::Raycast(Vec3{7, 2, z}, Vec3{0, -1, 0}, 5, gm.ObstLayers);
        ASSERT_TRUE(hit) << z;
        EXPECT_EQ(hit->Name().rfind("fin_", 0), 0u) << z;
    }
}

// Ground under the characters where the road kind promises it: the rest lanes (+-7),
// the centre line and the twist's path between (2.5), for the first and the second
// half of the panel.
TEST_F(ContentScene, RoadKindsOfferGroundWhereTheirRuleSays) {
    GameManager& gm = Build();
    struct Case {
        // One probe: where along a road kind to look and whether ground is expected under the rest
        // lanes, the centre and the swing.
        const char* road;
        float z;  // fraction of the panel
        bool atRest, atCentre, atSwing;
    };
    // Joined kinds are probed in both halves: "1-2" must answer like "1" at 0.2 and like "2" at
    // 0.8. In the middle of "2-3" ground is expected at all the probed places, so the pair can
    // change over there.
    const Case cases[] = {
        {"1", 0.5f, true, true, true},    {"2", 0.5f, true, false, false}, {"3", 0.5f, false, true, true},
        {"6", 0.5f, true, false, false},  {"7", 0.5f, false, true, true},  {"b1", 0.5f, true, false, false},
        {"1-2", 0.2f, true, true, true},  {"1-2", 0.8f, true, false, false}, {"2-3", 0.2f, true, false, false},
        {"2-3", 0.5f, true, true, true},  {"2-3", 0.8f, false, true, true}, {"4", 0.5f, true, true, true},
    };
    // Starts at 1000 and moves on by 100 for each case, to keep the probes apart from one another.
    // No frame runs between the cases, so the spacing matters even though each panel is destroyed.
    float z = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road) + " at " + std::to_string(c.z));
        const auto it = std::find(gm.RoadNames.begin(), gm.RoadNames.end(), c.road);
        ASSERT_NE(it, gm.RoadNames.end());
        const GameObject& templ = *gm.pBG_Pannels[static_cast<size_t>(it - gm.RoadNames.begin())];
        GameObject* panel = GameObject::Clone(templ, Vec3{0, 0, z}, Quat::Identity(), nullptr);
        // Roads differ in length, so the spot is a fraction of the panel's own length: if it ran
        // from 1000 to 1030, 0.2 would give 1006.
        const float at = z + (gm.PanelEnd(*panel) - z) * c.z;
        auto ground = [&](float x) {
            // Starts only 0.25 above the panel's origin and goes 5 down, with every layer allowed,
            // so anything solid underfoot counts.
            return static_cast<bool>(Physics::Raycast(Vec3{x, 0.25f, at}, Vec3{0, -1, 0}, 5, kAllLayers));
        };
        EXPECT_EQ(ground(7), c.atRest);
        EXPECT_EQ(ground(-7), c.atRest);
        EXPECT_EQ(ground(0), c.atCentre);
        EXPECT_EQ(ground(2.5f), c.atSwing);
        GameObject::Destroy(panel);
        z += 100;
    }
}

// ---------------------------------------------------------------- track pieces

TEST_F(ContentScene, TrackPieceTemplatesFollowTheNamingRules) {
    GameManager& gm = Build();

    ASSERT_FALSE(gm.pTrampolines.empty());
    for (const Ref<GameObject>& t : gm.pTrampolines) {
        const GameObject& row = *t;
        SCOPED_TRACE(row.Name());
        EXPECT_NE(row.Name().find('t'), std::string::npos);
        // In level text c, g, b and f pick out coins, gaps, bridges and the finish, and spaces and
        // x are stripped before a row is read. A row name holding one of these would be read as
        // another kind or never be matched.
        EXPECT_EQ(row.Name().find_first_of("crgbfx "), std::string::npos) << "a token must reach it unchanged";
        ASSERT_NE(row.FindChild(row.Name()), nullptr) << "road mesh child";
        std::vector<Spring_Jump*> pads = ComponentsUnder<Spring_Jump>(row);
        ASSERT_FALSE(pads.empty());
        for (Spring_Jump* p : pads) EXPECT_NE(p->Object().Name().find("tramp"), std::string::npos);
        // Child 0 holds the coin spots, and there must be exactly as many as pads found anywhere
        // under the row.
        EXPECT_EQ(row.Child(0)->ChildCount(), static_cast<int>(pads.size())) << "one coin spot per pad";
    }
    EXPECT_NE(std::find_if(gm.pTrampolines.begin(), gm.pTrampolines.end(),
                           [](const Ref<GameObject>& t) { return t->Name() == "t3-2"; }),
              gm.pTrampolines.end());

    ASSERT_GE(gm.pSlopeJump.size(), 2u);
    for (const Ref<GameObject>& r : gm.pSlopeJump) {
        auto* sj = r->Child(0)->GetComponent<Spring_Jump>();
        ASSERT_NE(sj, nullptr) << r->Name();
        EXPECT_NE(r->Child(0)->Name().find("spring"), std::string::npos);
        EXPECT_TRUE(sj->LineChk);
    }
    // The entries have fixed roles by index: the first carries the jump on its child 0 and the
    // third is the label itself.
    ASSERT_GE(gm.pFinish.size(), 3u);
    EXPECT_NE(gm.pFinish[0]->Child(0)->GetComponent<Spring_Jump>(), nullptr);
    EXPECT_NE(gm.pFinish[2]->GetComponent<TextLabel>(), nullptr) << "the award label";

    // The first entry is the single arch and the second the pair. MultiArches tells them apart, so
    // it must be off on one and on for both halves of the other.
    ASSERT_EQ(gm.pArch.size(), 2u);
    auto* arch = gm.pArch[0]->Child(0)->GetComponent<Spring_Jump>();
    ASSERT_NE(arch, nullptr);
    EXPECT_TRUE(arch->ArchPoint);
    EXPECT_FALSE(arch->MultiArches);
    EXPECT_GE(arch->Object().GetComponent<MeshRenderer>()->SharedMaterials().size(), 2u);
    std::vector<Spring_Jump*> pair = ComponentsUnder<Spring_Jump>(*gm.pArch[1]);
    ASSERT_EQ(pair.size(), 2u);
    for (Spring_Jump* a : pair) {
        EXPECT_TRUE(a->ArchPoint && a->MultiArches);
        EXPECT_EQ(a->Object().Parent()->Parent(), gm.pArch[1].Get()) << "the group is the arch's grandparent";
    }

    for (const GameObject* t : {gm.pSplashLand.Get(), gm.BrokenSphere1.Get(), gm.BrokenSphere2.Get(),
                                gm.pConfettiCam.Get(), gm.OneUp.Get(), gm.Cool_Pref.Get(), gm.UI_gOver.Get()})
        EXPECT_NE(t, nullptr);
    EXPECT_NE(gm.pSplashLand->Child(0)->GetComponent<MeshRenderer>(), nullptr);
    for (const auto& shard : gm.BrokenSphere1->Children()) EXPECT_NE(shard->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_NE(gm.Cool_Pref->GetComponentInChildren<TextLabel>(true), nullptr);
    ASSERT_FALSE(gm.pEndCam.empty());
    EXPECT_NE(gm.pEndCam[0]->GetComponent<Camera>(), nullptr);
    EXPECT_NE(gm.CrackTex, nullptr);
    EXPECT_FALSE(gm.pEnvir_Pannels.empty());
}

TEST_F(ContentScene, CoinGroupsAreSymmetricRowsTheLevelTextCanName) {
    GameManager& gm = Build();
    // Entries 0 to 51 are the groups the level text can name; entry 52 is the single coin used
    // with trampolines. The loop below stops at 52 because that coin follows other rules.
    ASSERT_GE(gm.pCoins.size(), 53u);
    const GameObject& trampCoin = *gm.pCoins[52];
    EXPECT_NE(trampCoin.GetComponent<AnimPlay_AutoDelay>(), nullptr);
    EXPECT_EQ(trampCoin.ChildCount(), 1);

    std::set<std::string> names;
    for (size_t i = 0; i < 52; ++i) {
        ASSERT_TRUE(gm.pCoins[i]) << i;
        const GameObject& g = *gm.pCoins[i];
        SCOPED_TRACE(g.Name());
        // insert reports false for a name already in the set. Two groups with one name would leave
        // the second out of reach of a lookup by name.
        EXPECT_TRUE(names.insert(g.Name()).second) << "names are unique";
        // A coin token: "c" without "t", or "n"; nothing that another rule reads.
        const std::string& n = g.Name();
        EXPECT_TRUE((Contains(n, "c") && !Contains(n, "t")) || Contains(n, "n"));
        EXPECT_EQ(n.find_first_of("asfx ,"), std::string::npos);
        EXPECT_NE(g.GetComponent<AnimPlay_AutoDelay>(), nullptr);
        ASSERT_GT(g.ChildCount(), 0);
        for (const auto& coin : g.Children()) {
            EXPECT_NE(coin->Name().find("coin"), std::string::npos);
            EXPECT_TRUE(gm.ObstLayers & LayerBit(coin->Layer()));
            // The animator sits on the coin's child 0, not on the coin, and its controller must
            // know both clips by the names the manager uses.
            const GameObject* body = coin->Child(0);
            ASSERT_NE(body, nullptr);
            const auto* anim = body->GetComponent<Animator>();
            ASSERT_NE(anim, nullptr);
            EXPECT_NE(anim->controller->Find(gm.coinA_Idle), nullptr);
            EXPECT_NE(anim->controller->Find(gm.coinA_Pick), nullptr);
            // A group only looks for the pair within 20 units of its centre.
            EXPECT_LE(std::fabs(coin->LocalPosition().z), 17.5f);
            const Vec3 p = coin->LocalPosition();
            // A coin at x 2.5 needs one at -2.5 with the same z; a coin on the centre line matches
            // itself.
            EXPECT_TRUE(std::any_of(g.Children().begin(), g.Children().end(), [&](const auto& o) {
                return std::fabs(o->LocalPosition().x + p.x) < 1e-3f && std::fabs(o->LocalPosition().z - p.z) < 1e-3f;
            })) << "mirror on the same row";
        }
    }
}

// The flow reaches its panels and buttons by name and the prompts by position too, so both names
// and order are held here against the template.
TEST_F(ContentScene, ScreenTemplateHasThePanelsPromptsAndButtonsOfTheFlow) {
    GameManager& gm = Build();
    const GameObject& screen = *gm.UI_gOver;
    const auto* objs = screen.GetComponent<UI_Objs>();
    ASSERT_NE(objs, nullptr);
    for (const char* panel : {"BlackRibbon", "BlackFull", "uComplete", "uFailed", "uAd", "uIntro", "uIntro_t1"}) {
        const GameObject* p = screen.FindChild(panel);
        ASSERT_NE(p, nullptr) << panel;
        EXPECT_FALSE(p->ActiveSelf()) << panel << " starts hidden";
    }
    const GameObject* intro = screen.FindChild("uIntro");
    const char* byIndex[] = {"Tutor_c_start", "Tutor_r", "Tutor_c"};  // 0, then ID 1 and ID 2
    // The order of these children is a rule: a prompt inserted ahead of them would shift what each
    // ID shows.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(intro->Child(i)->Name(), byIndex[i]);
    EXPECT_NE(intro->FindChild("Tutor_c_start_t"), nullptr);
    for (const char* button : {"Btn_Watch", "Btn_Skip", "Btn_Next"}) {
        // Searched at any depth, since the loop only asks that the button exists and can be
        // pressed. The two checks after it pin the buttons that must be direct children of their
        // panel.
        const GameObject* b = screen.FindDescendant(button);
        ASSERT_NE(b, nullptr) << button;
        EXPECT_NE(b->GetComponent<Button>(), nullptr) << button;
    }
    EXPECT_NE(screen.FindChild("uComplete")->FindChild("Btn_Next"), nullptr);
    EXPECT_NE(screen.FindChild("uAd")->FindChild("Btn_Watch"), nullptr);
}

// A button's icon sits left of its label's box with a gap: a label filling its box
// (NO VIDEO on the x3 offer) would otherwise run into the icon.
TEST_F(ContentScene, EveryButtonLabelStartsClearOfItsIcon) {
    GameManager& gm = Build();
    int checked = 0;
    // Both the screen template and the canvas in play are searched, as buttons can live under
    // either.
    for (const GameObject* root : {gm.UI_gOver.Get(), gm.Canvas.Get()}) {
        ASSERT_NE(root, nullptr);
        for (Button* button : ComponentsUnder<Button>(*root)) {
            const GameObject& b = button->Object();
            const GameObject* icon = b.FindChild("Icon");
            const GameObject* label = b.FindChild("Label");
            // Buttons without both parts have no gap to measure. They are not counted, and the
            // count at the end keeps the test from passing when none qualified.
            if (!icon || !label) continue;
            const auto* ir = icon->GetComponent<RectUI>();
            const auto* lr = label->GetComponent<RectUI>();
            const auto* br = b.GetComponent<RectUI>();
            ASSERT_TRUE(ir && lr && br) << b.Name();
            // Positions are centres, so each edge is half a width away. An icon 60 wide at -100
            // ends at -70; on a button 120 high the gap must be at least 0.05 * 120 = 6, so the
            // label's box may start no further left than -64.
            const float iconLeft = icon->LocalPosition().x - ir->size.x * 0.5f;
            const float iconRight = icon->LocalPosition().x + ir->size.x * 0.5f;
            const float labelLeft = label->LocalPosition().x - lr->size.x * 0.5f;
            const float labelRight = label->LocalPosition().x + lr->size.x * 0.5f;
            EXPECT_GE(labelLeft - iconRight, 0.05f * br->size.y) << b.Name() << ": the label's box runs into the icon";
            EXPECT_GE(iconLeft, -br->size.x * 0.5f) << b.Name();
            EXPECT_LE(labelRight, br->size.x * 0.5f + 0.01f) << b.Name();
            ++checked;
        }
    }
    EXPECT_GE(checked, 3) << "the buttons with icons were found";
}

// ---------------------------------------------------------------- levels

TEST(ContentLevels, BuiltInCopiesEqualTheAssetFiles) {
    // The whole texts are compared, so a changed space or line end in the asset file counts as a
    // difference too.
    EXPECT_EQ(content::BuiltinLevelText(), ReadFile(kAssets + "/levels.txt"))
        << "paste assets/levels.txt into src/content/BuiltinLevels.cpp";
    EXPECT_EQ(content::BuiltinAfterSequence(), ReadFile(kAssets + "/after_sequence.txt"));
}

// A missing file must not leave the game without levels. The built-in copy steps in, its origin is
// recorded, and the error names the path that was asked for. The after-sequence has to fall back
// in the same way.
TEST(ContentLevels, AnUnreadableLevelFileFallsBackToTheBuiltInCopy) {
    LogCapture log;
    content::LevelTexts t = content::LoadLevelTexts("/nonexistent/levels.txt", "", "/nonexistent-assets");
    EXPECT_EQ(*t.levels, content::BuiltinLevelText());
    EXPECT_EQ(t.levelsFrom, "built-in");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "/nonexistent/levels.txt"));
    EXPECT_EQ(*t.afterSequence, content::BuiltinAfterSequence());
}

TEST(ContentLevels, LevelTextUsesEveryTokenKind) {
    const std::string text(content::BuiltinLevelText());
    const std::vector<std::string> blocks = SplitKeep(text, "#");
    // Splitting at # puts the level rows in the odd blocks, hence 2 * n - 1 below. With 13 blocks
    // there are 6 levels, found at 1, 3 and so on up to 11.
    const int levels = static_cast<int>(blocks.size()) / 2;
    EXPECT_GE(levels, 6);
    std::set<std::string> kinds;
    for (int n = 1; n <= levels; ++n) {
        // Spaces, line ends and x carry no meaning and go first, so that rows, parted by /, and
        // their tokens, parted by ;, hold only what counts.
        for (const std::string& row : SplitKeep(RemoveChars(blocks[static_cast<size_t>(2 * n - 1)], " \r\nx"), "/")) {
            const std::vector<std::string> tokens = SplitKeep(row, ";");
            const std::string& t0 = tokens[0];
            // The first token describes the road piece and the later ones what stands on it. The
            // tests are independent, so one token may add several kinds: a first token with both b
            // and a comma counts as a bridge and as a length.
            if (Contains(t0, "t")) kinds.insert(Contains(t0, "c") ? "trampoline+coins" : "trampoline");
            if (Contains(t0, "g")) kinds.insert("gap");
            if (Contains(row, "f")) kinds.insert("finish");
            if (Contains(t0, "b")) kinds.insert("bridge");
            if (Contains(t0, ",")) kinds.insert("length");
            for (size_t i = 1; i < tokens.size(); ++i) {
                const std::string& t = tokens[i];
                if (Contains(t, "s")) kinds.insert(Contains(t, ",") ? "slope+landing" : "slope");
                if (Contains(t, "a")) kinds.insert(Contains(row, "a2") ? "arch2" : "arch");
                if (Contains(t, "c") && !Contains(t, "t")) kinds.insert(Contains(t, ",") ? "coins at" : "coins");
                // What holds none of these characters is no coin, slope or arch and has no
                // position, so it must be an obstacle; a leading m makes it a moving one.
                if (t.find_first_of(",cnsa") == std::string::npos) kinds.insert(t[0] == 'm' ? "mover" : "obstacle");
            }
        }
    }
    for (const char* k : {"trampoline+coins", "trampoline", "gap", "finish", "bridge", "length", "slope",
                          "slope+landing", "arch", "arch2", "coins", "coins at", "mover", "obstacle"})
        EXPECT_TRUE(kinds.count(k)) << k;
}

// Takes the level number as its parameter and keeps the base fixture, so each level gets an engine
// and a log of its own and fails under its own number.
class EveryLevel : public ContentScene, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLevel, BuildsATrackWithAFinishAndNoWarning) {
    GameManager& gm = Build(GetParam());
    EXPECT_EQ(gm.Level, GetParam());
    const std::vector<std::string> problems = Problems();
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_GT(gm.finRoadDist, 0);
    // The finish must lie beyond the point where its road begins, or there would be no stretch
    // left to roll to it.
    EXPECT_GT(gm.finDist, gm.finRoadDist);
    ASSERT_TRUE(gm.BG_Parent);
    bool field = false;
    for (const auto& c : gm.BG_Parent->Children()) field = field || Contains(c->Name(), "reward");
    EXPECT_TRUE(field);
    // 20 to 40 s at the start speed (13.7 units a second), before arches speed it up.
    const float seconds = gm.finDist / (gm.MoveSpeed / gm.MoveAmp * 60);
    // At 13.7 units a second these bounds put the finish between about 247 and 548 units from the
    // start. A level that fails here has too few or too many rows.
    EXPECT_GE(seconds, 18) << "finish at " << gm.finDist;
    EXPECT_LE(seconds, 40) << "finish at " << gm.finDist;
}

// Counts the levels in the built-in text, by the same halving of the # blocks as above, so the
// number of cases is known without opening a file and a level added to the text gets its case by
// itself.
int LevelCount() { return static_cast<int>(SplitKeep(content::BuiltinLevelText(), "#").size()) / 2; }

// Range leaves out its end value, hence the + 1: six levels give Range(1, 7), which runs 1 to 6.
INSTANTIATE_TEST_SUITE_P(LevelsTxt, EveryLevel, ::testing::Range(1, LevelCount() + 1));

// Each tutorial marker stands before the obstacle it teaches: a hold ("ON") before a
// side block or a centre arch, a release before a centre block.
TEST_F(ContentScene, TutorialMarkersPrecedeTheObstaclesTheyTeach) {
    for (int level : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        GameManager& gm = Build(level);
        struct Thing {
            float z;
            bool wantsHold;
        };
        std::vector<Thing> things;
        for (Collider* c : ComponentsUnder<Collider>(*gm.BG_Parent)) {
            // Every panel carries all the obstacles it could have, most switched off; only those
            // the level text turned on are there to be taught.
            if (!c->Object().ActiveInHierarchy()) continue;
            const std::string& n = c->Object().Name();
            if (n == "obstacle_side") things.push_back({c->Object().Position().z, true});
            if (n == "obstacle_block") things.push_back({c->Object().Position().z, false});
        }
        // Single arches stand on the centre line and ask for a hold like a side block. Pairs are
        // left out, as they do not fit that rule.
        for (Spring_Jump* s : ComponentsUnder<Spring_Jump>(*gm.BG_Parent))
            if (s->ArchPoint && !s->MultiArches) things.push_back({s->Object().Position().z, true});
        int count = 0;
        for (const content::TutorialMarker& m : content::TutorialMarkers()) {
            if (m.level != level) continue;
            ++count;
            const bool hold = Contains(m.name, "ON");
            // A marker at z 40 accepts something from 44 to 52: near enough to belong to it, far
            // enough ahead to react. The first match in list order is taken, colliders before
            // arches.
            const auto next = std::find_if(things.begin(), things.end(), [&](const Thing& t) {
                return t.z - m.z >= 4 && t.z - m.z <= 12;
            });
            ASSERT_NE(next, things.end()) << m.name << " at " << m.z << " teaches nothing";
            EXPECT_EQ(next->wantsHold, hold) << m.name << " at " << m.z;
        }
        // Without a minimum, a level whose markers had gone missing would pass, since the loop
        // would check nothing.
        EXPECT_GE(count, 3);
        engine.Clear();
    }
}

// The pair paints the road it rolls over, in its own colours.
TEST_F(ContentScene, TwistingPaintsTheRoadInTheCharactersColours) {
    GameManager& gm = Build(1);  // full-width roads; a hold is what its first prompt asks
    // Pressed once and not released, so the input counts as held through all the frames that
    // follow.
    engine.input.Press({0.5f, 0.5f});
    for (int i = 0; i < 90; ++i) engine.Frame(1.0f / 30);  // intro and two seconds of twisting
    // A run that ended early would leave little paint, and the checks below would then fail for a
    // misleading reason.
    ASSERT_EQ(gm.GameOver, 0);
    // Starts half a unit above the pivot and looks down through the ground layers only, so neither
    // the balls nor an obstacle can be hit in place of the road.
    auto under = Physics::Raycast(gm.PlayerPivot->Position() + Vec3{0, 0.5f, 0}, Vec3{0, -1, 0}, 2,
                                  gm.CollisionLayers);
    ASSERT_TRUE(under);
    GameObject& road = *under->object;
    auto* paint = road.GetComponent<PaintableSurface>();
    ASSERT_NE(paint, nullptr) << road.Name();
    EXPECT_GT(paint->SplatCount(), 10);
    EXPECT_EQ(gm.GroundSplat.Get(), paint) << "the colour routine found this road";
    EXPECT_NE(paint->channelColors[0], paint->channelColors[1]);
}

// The trails are paint on the road: they lie just over it, under the balls, so
// whatever stands on the road in front of them hides them.
TEST_F(ContentScene, TheTrailsLieJustOverTheRoadTheyPaint) {
    GameManager& gm = Build(1);
    engine.input.Press({0.5f, 0.5f});
    for (int i = 0; i < 90; ++i) engine.Frame(1.0f / 30);  // intro and two seconds of twisting
    ASSERT_EQ(gm.GameOver, 0);
    float lift[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const auto* trail = (k == 0 ? gm.PaintP1 : gm.PaintP2)->GetComponent<TrailRenderer>();
        ASSERT_NE(trail, nullptr);
        // Enough points are needed for the average height below to mean something, and it also
        // rules out dividing by zero.
        ASSERT_GT(trail->PointCount(), 10);
        for (int i = 0; i < trail->PointCount(); ++i) {
            const Vec3 p = trail->PointAt(i).position;
            // The ray begins 3 above the point and reaches 3 below it, so it finds the road even
            // for a point that has sunk under the surface; that case then fails on the height and
            // not on a missing road.
            auto road = Physics::Raycast(p + Vec3{0, 3, 0}, Vec3{0, -1, 0}, 6, gm.CollisionLayers);
            ASSERT_TRUE(road) << "point " << i << " is over no road";
            EXPECT_GT(p.y - road->point.y, 0.005f) << "point " << i << " sinks into the road";
            EXPECT_LT(p.y - road->point.y, 0.1f) << "point " << i << " floats over the road";
            // Adds up to the mean height of each trail. The two means must differ by more than
            // 0.01: 0.02 and 0.04 would do, equal heights would not.
            lift[k] += (p.y - road->point.y) / static_cast<float>(trail->PointCount());
        }
    }
    // Where they cross, one lies over the other: in one plane they would fight.
    EXPECT_GT(std::fabs(lift[1] - lift[0]), 0.01f);
}

// The lowest point of a ball's shell, whatever its roll and squash: the shell is a
// sphere 1 across in its own units.
float FootOf(const GameObject& shell) {
    // Half the height of a stretched and turned sphere is its radius times the length of the
    // vertical parts of its three axes. Upright with y squashed to 0.6 the parts are 0, 0.6 and 0,
    // so the foot is 0.3 below the centre. Turned without squash the squares still sum to 1,
    // giving 0.5 at any roll.
    const Vec3 c = shell.TransformPoint(Vec3{});
    float sum = 0;
    for (Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        const float dy = shell.TransformPoint(axis).y - c.y;
        sum += dy * dy;
    }
    return c.y - 0.5f * std::sqrt(sum);
}

// A landing flattens the balls onto the road: their feet stay where they were while
// they squash, and they are round again after the rebound.
TEST_F(ContentScene, ALandingSquashKeepsTheBallsFeetOnTheRoad) {
    GameManager& gm = Build(1);
    engine.input.Press({0.5f, 0.5f});
    for (int i = 0; i < 60; ++i) engine.Frame(1.0f / 30);  // past the intro, rolling
    ASSERT_EQ(gm.GameOver, 0);
    // The pair has to be on the ground, or the resting height measured next would be that of a
    // jump.
    ASSERT_EQ(gm.Jump, 0);
    GameObject* shells[2] = {gm.SpinChar1->Child(0), gm.SpinChar2->Child(0)};
    float rest[2];
    // Measured from the jump pivot, so any rise or fall of the pivot itself cancels out and only
    // movement of the foot against it is left.
    for (int k = 0; k < 2; ++k) rest[k] = FootOf(*shells[k]) - gm.JumpPivot->Position().y;

    gm.Jump = 3;  // touched down
    float flattest = 1;
    // Fifteen frames are half a second, while the squash needs about six, so the last frames also
    // show that the balls stay round afterwards.
    for (int i = 0; i < 15; ++i) {  // the squash and its rebound take a fifth of a second
        engine.Frame(1.0f / 30);
        // Keeps the smallest height scale seen, since the deepest squash may fall on any of the
        // frames. It proves that a squash took place; without one the feet would hold still
        // anyway.
        flattest = std::min(flattest, gm.Mesh1->LocalScale().y);
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(FootOf(*shells[k]) - gm.JumpPivot->Position().y, rest[k], 0.01f)
                << "ball " << k + 1 << ", frame " << i << ", squash " << gm.Mesh1->LocalScale().y;
    }
    EXPECT_LT(flattest, 0.8f) << "the landing squashed the balls";
    // An exact comparison: the rebound must end by setting full size, not merely come close to it.
    // The offset that kept the feet down must be gone as well.
    EXPECT_EQ(gm.Mesh1->LocalScale(), Vec3::One()) << "round again";
    EXPECT_NEAR(gm.SpinChar1->LocalPosition().y, 0, 1e-5f);
}

// ---------------------------------------------------------------- reloads and services

TEST_F(ContentScene, AReloadRebuildsTheSceneAndKeepsOneAdControllerAndTracker) {
    GameManager& first = Build(1, true);
    ASSERT_TRUE(Ads::AdsDisplay::instance);
    EXPECT_NE(Ads::AdsDisplay::instance->GetComponent<Ads::AdsConfigProvider>(), nullptr);
    ASSERT_TRUE(AnalyticsTracker::instance);
    // Kept as a plain address to compare with after the reload: the controller must be the same
    // object, not a new one of the same kind.
    const Ads::AdsDisplay* ads = Ads::AdsDisplay::instance.Get();
    // A Ref turns empty when its object is destroyed, so it can be asked about the old manager
    // after the reload; the reference named first must not be used by then.
    Ref<GameManager> old = &first;

    engine.LoadScene(kGameSceneName);
    engine.Frame(1.0f / 30);
    engine.Frame(1.0f / 30);
    ASSERT_TRUE(GameManager::instance);
    EXPECT_FALSE(old) << "the old manager went with its scene";
    EXPECT_EQ(Ads::AdsDisplay::instance.Get(), ads);
    EXPECT_EQ(engine.Find("AdsDisplay"), &ads->Object()) << "the reloaded scene's copy removed itself";
    // The new manager must have laid a track of its own, not just come into being.
    EXPECT_FALSE(GameManager::instance->List_BgPannels.empty());
}

}  // namespace
