// A small hand-made game scene for unit tests: the rig exactly as the game
// manager binds it, a canvas, and a few templates of every kind the level text
// can name. Everything is tiny and named so a test can find it.
//
// Road templates: one per RoadNames entry, in the same order, each with a road mesh
// child of the same name (z scale 0.5 / 1.5 for names ending so, else 1) and the
// inactive obstacle children "1", "2", "2 " (with a space) and "obst_a". Entry 44 is
// "reward_field" with blocks "fin_10" .. "fin_50".
// Trampolines: "t3-2" (child 0 "Spots" with three coin spots at z 2, 4, 6) and
// "tramp1" (a name holding road letters). Ramps: "ramp1", "ramp2" (child 0 carries a
// launcher). Finish: "finish" (launcher on child 0), "landFx", "awardLabel".
// Arches: "arch", "arch2". Coin groups: "c3", "c1", "n5", fillers, and element 52
// "coin_tramp" with a coin group component. Scenery: "env0" (z scale 1), "env1" (2).
// Layers: ground 8 (road meshes), obstacles 9 (ObstLayers).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/GameManager.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Material.h"
#include "platform/Physics.h"
#include "platform/Trail.h"
#include "platform/UI.h"
#include "screens/UI_Objs.h"
#include "track/AnimPlay_AutoDelay.h"
#include "track/Spring_Jump.h"

namespace tints::testing {

constexpr int kGroundLayer = 8;
constexpr int kObstacleLayer = 9;

struct FixtureOptions {
    std::string levels = "L1#r1/r1/r1/f1#L2#r1/r2/f1#";
    std::optional<std::string> afterSeq;
    bool rewardTemplate = true;  // false: entry 44 is renamed so no name holds "reward"
    bool screenComponent = true;  // the screen template carries UI_Objs
    int bgColorSets = 4;
    // Applied to the game manager's scene values before it enters the scene.
    std::function<void(GameManager&)> configure;
};

namespace detail {

inline MaterialRef Mat(const std::string& name, Color c) { return Material::Make(name, c); }

inline GameObject* Tmpl(const std::string& name) { return GameObject::CreateTemplate(name); }

inline GameObject* Child(GameObject* parent, const std::string& name, Vec3 pos = {}, Vec3 scale = {1, 1, 1}) {
    GameObject* c = GameObject::Create(name, parent);
    c->SetLocalPosition(pos);
    c->SetLocalScale(scale);
    return c;
}

inline float RoadScale(const std::string& name) {
    auto ends = [&](const char* s) {
        std::string t(s);
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    return ends("0.5") ? 0.5f : ends("1.5") ? 1.5f : 1.0f;
}

inline GameObject* RoadTemplate(const std::string& name, float scaleZ) {
    GameObject* t = Tmpl(name);
    GameObject* mesh = Child(t, name, {}, {1, 1, scaleZ});
    mesh->SetLayer(kGroundLayer);
    // Wide enough for the pair resting apart at +-7.
    mesh->AddComponent<BoxCollider>(Vec3{20, 0.2f, 10}, Vec3{0, -0.1f, 5});
    for (const char* obst : {"1", "2", "2 ", "obst_a"}) {
        GameObject* o = Child(t, obst, {0, 0.5f, 5});
        o->SetLayer(kObstacleLayer);
        o->AddComponent<BoxCollider>(Vec3{1, 1, 1});
        o->SetActive(false);
    }
    return t;
}

inline GameObject* LauncherPiece(const std::string& name) {
    GameObject* t = Tmpl(name);
    Child(t, "Launcher")->AddComponent<Spring_Jump>();
    return t;
}

inline GameObject* CharacterRig(GameObject* parent, const std::string& name, const MaterialRef& trail) {
    GameObject* m = Child(parent, name);
    GameObject* mesh = Child(m, "Mesh");
    GameObject* spin = Child(mesh, "Spin");
    Child(spin, "Shell");
    GameObject* paint = Child(mesh, "Paint");
    paint->AddComponent<TrailRenderer>()->material = trail;
    Child(m, "Stencil_TrailMask");
    return m;
}

}  // namespace detail

// Builds the scene into the current engine and returns its game manager.
inline GameManager* BuildFixtureScene(const FixtureOptions& o) {
    using namespace detail;

    // ---- materials
    MaterialRef c1 = Mat("Char1Mat", Color::White()), c2 = Mat("Char2Mat", Color::White());
    MaterialRef c1b = Mat("Char1bMat", Color::White()), c2b = Mat("Char2bMat", Color::White());
    MaterialRef start = Mat("startMat", Color{1, 0, 0, 1});
    start->SetColor("_EmissionColor", Color{0.5f, 0, 0, 1});
    MaterialRef startTrail = Mat("startMat_Trail", Color{0, 1, 0, 0.5f});
    startTrail->SetColor("_EmissionColor", Color{0, 0.5f, 0, 1});

    // ---- camera rig
    GameObject* mCam = GameObject::Create("mCam");
    GameObject* camObj = Child(mCam, "MainCamera", {0, 12, -14});
    camObj->SetLocalEulerAngles({35, 0, 0});
    camObj->AddComponent<Camera>()->fieldOfView = 55;

    // ---- character rig
    GameObject* pivot = GameObject::Create("PlayerPivot");
    GameObject* jumpPivot = Child(pivot, "JumpPivot");
    GameObject* char1 = Child(jumpPivot, "Char1");
    GameObject* char2 = Child(jumpPivot, "Char2");
    GameObject* char1M = CharacterRig(jumpPivot, "Char1M", c1);
    GameObject* char2M = CharacterRig(jumpPivot, "Char2M", c2);

    // ---- canvas
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    TextLabel* score = Child(canvas, "Score")->AddComponent<TextLabel>();
    TextLabel* coins = Child(canvas, "Coins")->AddComponent<TextLabel>();
    GameObject* progressPoint = Child(canvas, "ProgressPoint", {0, 800, 0});
    TextLabel* lvlC = Child(canvas, "LvlC")->AddComponent<TextLabel>();
    TextLabel* lvlN = Child(canvas, "LvlN")->AddComponent<TextLabel>();
    GameObject* powBar = Child(canvas, "PowerBar");
    UIGroup* powGroup = powBar->AddComponent<UIGroup>();
    FillImage* powFill = Child(powBar, "Fill")->AddComponent<FillImage>();
    FillImage* trailL = Child(canvas, "IntroTrail_L")->AddComponent<FillImage>();
    FillImage* trailR = Child(canvas, "IntroTrail_R")->AddComponent<FillImage>();
    GameObject* uiCam = GameObject::Create("UI_Cam");

    GameObject* screen = Tmpl("UI_gOver");
    if (o.screenComponent) screen->AddComponent<UI_Objs>();
    GameObject* cool = Tmpl("CoolText");
    cool->AddComponent<TextLabel>();

    // ---- the game manager, filled while inactive so its on-create sees the scene values
    GameObject* gmObj = GameObject::Create("GameManager");
    gmObj->SetActive(false);
    GameManager* gm = gmObj->AddComponent<GameManager>();

    gm->SpawnTxt = std::make_shared<const std::string>(o.levels);
    if (o.afterSeq) gm->AfterSequenceTxt = std::make_shared<const std::string>(*o.afterSeq);

    for (size_t i = 0; i < gm->RoadNames.size(); ++i) {
        std::string name = gm->RoadNames[i];
        if (i == 44) {
            if (!o.rewardTemplate) name = "field_plain";
            GameObject* t = RoadTemplate(name, 3);
            for (int b = 1; b <= 5; ++b) {
                GameObject* block = Child(t, "fin_" + std::to_string(b * 10), {0, 0, 6.0f * b});
                block->SetLayer(kObstacleLayer);
                block->AddComponent<BoxCollider>(Vec3{10, 0.2f, 6});
            }
            gm->pBG_Pannels.push_back(t);
        } else {
            gm->pBG_Pannels.push_back(RoadTemplate(name, RoadScale(name)));
        }
    }

    GameObject* tramp = Tmpl("t3-2");
    GameObject* spots = Child(tramp, "Spots");
    for (int s = 1; s <= 3; ++s) Child(spots, "Spot" + std::to_string(s), {0, 1, 2.0f * s});
    Child(tramp, "t3-2", {}, {1, 1, 1});
    gm->pTrampolines.push_back(tramp);
    GameObject* tramp1 = Tmpl("tramp1");
    Child(tramp1, "Spots");
    Child(tramp1, "tramp1", {}, {1, 1, 2});
    gm->pTrampolines.push_back(tramp1);

    gm->pSlopeJump = {LauncherPiece("ramp1"), LauncherPiece("ramp2")};
    GameObject* award = Tmpl("awardLabel");
    award->AddComponent<TextLabel>();
    gm->pFinish = {LauncherPiece("finish"), Tmpl("landFx"), award};
    gm->pArch = {Tmpl("arch"), Tmpl("arch2")};

    for (int i = 0; i < 53; ++i) {
        std::string name = i == 0 ? "c3" : i == 1 ? "c1" : i == 2 ? "n5" : "filler" + std::to_string(i);
        if (i == 52) name = "coin_tramp";
        GameObject* t = Tmpl(name);
        if (i == 52) t->AddComponent<AnimPlay_AutoDelay>();
        gm->pCoins.push_back(t);
    }
    GameObject* env0 = Tmpl("env0");
    GameObject* env1 = Tmpl("env1");
    env1->SetLocalScale({1, 1, 2});
    gm->pEnvir_Pannels = {env0, env1};

    gm->UI_gOver = screen;
    gm->Cool_Pref = cool;
    gm->pConfettiCam = Tmpl("confetti");
    gm->pSplashLand = Tmpl("splash");
    gm->OneUp = Tmpl("oneUp");

    gm->ScoreT = score;
    gm->coins_Text = coins;
    gm->progress_point = progressPoint;
    gm->progress_LvlC = lvlC;
    gm->progress_LvlN = lvlN;
    gm->Canvas = canvas;
    gm->UI_Cam = uiCam;
    gm->fJump_PowBar = powGroup;
    gm->fJump_Fill = powFill;
    gm->IntroTrail_L = trailL;
    gm->IntroTrail_R = trailR;
    gm->fJump_PowColors = Gradient{{0, Color{1, 1, 0, 1}}, {1, Color{1, 0, 0, 1}}};

    gm->Char1Mat = c1;
    gm->Char2Mat = c2;
    gm->Char1bMat = c1b;
    gm->Char2bMat = c2b;
    gm->startMat = start;
    gm->startMat_Trail = startTrail;
    gm->EnvirMat = Mat("EnvirMat", Color::White());
    gm->EnvirMat_rew = Mat("EnvirMat_rew", Color::White());
    for (int i = 0; i < o.bgColorSets; ++i) {
        const float v = 0.1f * static_cast<float>(i + 1);
        MaterialRef bg = Mat("bg" + std::to_string(i), Color::White());
        bg->SetColor("_Tint", Color{v, 0, 0, 1});
        gm->bg_Colors.push_back(bg);
        MaterialRef env = Mat("env" + std::to_string(i), Color{0, v, 0, 1});
        env->SetColor("_HeightFogColor", Color{0, 0, v, 1});
        gm->envir_Colors.push_back(env);
    }
    for (int i = 0; i < 4; ++i) {
        const float v = 0.2f * static_cast<float>(i + 1);
        gm->cm_1.push_back(Mat("cm1_" + std::to_string(i), Color{v, 0, 0, 1}));
        gm->cm_2.push_back(Mat("cm2_" + std::to_string(i), Color{0, v, 0, 1}));
        gm->cm_Rainbow.push_back(Mat("rainbow" + std::to_string(i), Color{0, 0, v, 1}));
    }

    gm->PlayerPivot = pivot;
    gm->Char1 = char1;
    gm->Char2 = char2;
    gm->Char1M = char1M;
    gm->Char2M = char2M;
    gm->mCam = mCam;
    gm->aCamCurve = Curve::EaseInOut(0, 0, 1, 1);
    gm->aCurveX = Curve::Linear(0, 0, 1, 1);
    gm->aCurveY = Curve::Constant(0);
    gm->aJumpCurve = Curve::EaseInOut(0, 0, 1, 1);
    gm->aTrailJump = Curve::Constant(1);
    gm->aSquishCurve = Curve::Constant(0);
    gm->CollisionLayers = LayerBit(kGroundLayer);
    gm->ObstLayers = LayerBit(kObstacleLayer);

    if (o.configure) o.configure(*gm);
    gmObj->SetActive(true);
    return gm;
}

}  // namespace tints::testing
