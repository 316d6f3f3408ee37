// Builds the default game scene. The game manager is filled while its object is
// inactive, so its on-create step sees every scene value; it enters the scene last.
//
// Scale (the choice behind the numbers in ApplyTuning):
//   The physics step is 1/60 s and the pair advances MoveSpeed / MoveAmp per step.
//   With MoveAmp 0.7 the start speed 0.16 is 0.229 units per step, 13.7 units per
//   second: one swing of the twist (1 s) covers about 14 units, the distance between
//   the two characters at rest, so the painted weave looks even. A standard road
//   panel is 20 units (PanelSpacing 20 x road mesh z scale 1): 1.5 s of running at the
//   start speed. A level of 14 to 25 rows is 280 to 500 units, 20 to 37 s at the start
//   speed (less once arches have sped the pair up). At the top speed 1.0 the pair makes
//   1.4 units per step, still less than one obstacle (2 units deep) per step plus the
//   1-unit forward rays.
#include "content/DefaultScene.h"

#include <memory>

#include "ads/AdsConfigProvider.h"
#include "ads/AdsDisplay.h"
#include "analytics/AnalyticsTracker.h"
#include "content/Layers.h"
#include "content/LevelAssets.h"
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "shop/Looks.h"

namespace tints {

namespace {

void ApplyTuning(GameManager& gm) {
    // Forward motion and track layout (see the scale note above).
    gm.MoveAmp = 0.7f;
    gm.PanelSpacing = content::kPanelSpacing;
    gm.PanelOffset = -10;
    // Scenery: panels 100 long, four alive, level with the track's pivot line.
    gm.EnvSpacing = 100;
    gm.EnvPanelCount = 4;
    gm.Env_Offset = Vec3{0, 0, 0};
    gm.progressRange = Vec2{-200, 200};

    // Twist feel: the targets and the visible characters follow their curves closely
    // enough that a held twist swings the characters about 4.5 either side, so the
    // crossing is seen, the colour latch re-arms, and a side obstacle at +-6 is cleared.
    gm.LerpSpeed = 14;
    gm.LerpEase = 16;

    // Camera: the start view looks at the pair from behind and to the left; the first
    // touch swings it behind the pair for the run.
    gm.CameraRotations = "0,28;0,0;0,0;0,-75";

    // Boosts are added on top of the speed at every physics step, and the speed eases
    // back only slowly (move_targetLerp), so a boost accumulates. At 60 steps a second
    // the record's values would throw the pair to top speed within a few steps. These
    // give a long jump (over 30 units) about +0.06 of speed that fades over some
    // seconds, and let the final jump build up speed over a second or two so the flight
    // over the reward field can be followed.
    gm.FarJump_MoveBoost = 0.0005f;
    gm.LastJump_Speed = 0.01f;

    // f3 stays 0: the intro trail images vanish when the intro twist begins, instead of
    // lingering half filled and faded over the whole run.
}

void AddServices(const ContentOptions& o) {
    if (o.withAds) {
        GameObject* ads = GameObject::Create("AdsDisplay");
        ads->SetActive(false);
        auto* provider = ads->AddComponent<Ads::AdsConfigProvider>();
        auto* display = ads->AddComponent<Ads::AdsDisplay>();
        if (o.configureAds) o.configureAds(*display, *provider);
        ads->SetActive(true);  // a copy brought by a reload destroys itself here
    }
    if (o.withAnalytics) GameObject::Create("AnalyticsTracker")->AddComponent<AnalyticsTracker>();
}

}  // namespace

GameManager* BuildGameScene(Engine&, const ContentOptions& options) {
    AddServices(options);

    content::SceneKit kit;
    content::BuildMaterials(kit);
    content::BuildAnimations(kit);

    GameObject* gmObj = GameObject::Create("GameManager");
    gmObj->SetActive(false);
    GameManager* gm = gmObj->AddComponent<GameManager>();
    ApplyTuning(*gm);
    content::ApplyPalettes(*gm, kit);
    content::ApplyCurves(*gm);
    gm->CollisionLayers = content::kCollisionLayers;
    gm->ObstLayers = content::kObstLayers;

    content::BuildRig(*gm, kit);
    content::BuildHud(*gm, kit);
    content::BuildScreenTemplate(*gm, kit);
    content::BuildRoadTemplates(*gm, kit, options.templatesOnDemand);
    content::BuildTrackPieces(*gm, kit);
    content::BuildTrampolines(*gm, kit, options.templatesOnDemand);
    content::BuildCoins(*gm, kit, options.templatesOnDemand);
    content::BuildScenery(*gm, kit);
    content::BuildEffects(*gm, kit);
    content::BuildTutorials(*gm);

    content::LevelTexts texts = content::LoadLevelTexts(options.levelsFile, options.afterSeqFile, options.assetsDir);
    gm->SpawnTxt = texts.levels;
    gm->AfterSequenceTxt = texts.afterSequence;
    if (options.forceLevel >= 0) gm->ForceLevel = options.forceLevel;
    if (options.configure) options.configure(*gm);

    gmObj->SetActive(true);
    // On create has read the saves: the pair wears what the player chose in the shop.
    shop::WearEquipped(*gm);
    return gm;
}

void BuildGameScene(Engine& engine) { BuildGameScene(engine, ContentOptions{}); }

void RegisterGameScene(Engine& engine, const ContentOptions& options) {
    // The level asked for is where play starts, not a pin: the scene that "Next"
    // reloads plays the saved level, which the landing set to the one after.
    auto kept = std::make_shared<ContentOptions>(options);
    engine.RegisterScene(kGameSceneName, [kept](Engine& e) {
        BuildGameScene(e, *kept);
        kept->forceLevel = -1;
    });
}

}  // namespace tints
