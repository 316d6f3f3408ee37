// What the parts of the default scene share while it is built: the materials, the
// animation controllers and a few helpers that make shapes. Internal to src/content.
//
// Sizes in world units. The track runs along +z at x = 0; a road is 20 wide; the two
// characters rest at x = +-7 and swing through +-5; a standard road panel is 20 long
// (PanelSpacing 20 times its road mesh's z scale 1).
#pragma once

#include <string>
#include <vector>

#include "platform/Animator.h"
#include "platform/GameObject.h"
#include "platform/Material.h"
#include "platform/Math.h"
#include "platform/Physics.h"

namespace tints {
class GameManager;
}

namespace tints::content {

constexpr float kPanelSpacing = 20;   // length of a road panel per unit of its road mesh's z scale
constexpr float kRoadHalfWidth = 10;  // full road: x -10..10
constexpr float kLaneX = 7;           // rest position of the characters
constexpr float kSlabDepth = 1.2f;    // thickness of a road slab below y = 0

// Piece sizes that the animation clips pose (Animations.cpp) and the builders make.
constexpr float kCoinY = 0.5f;         // coin collider object above the road (the pick-up point)
constexpr float kCoinBodyY = 0.55f;    // the spinning body above its collider object
constexpr float kCoinSize = 1.5f;      // coin diameter
constexpr float kPadDiameter = 3.2f;   // trampoline pad
constexpr float kPadHeight = 0.35f;
constexpr float kArchWidth = 7.0f;     // arch opening: the pair must cross inside it
constexpr float kArchHeight = 5.5f;
constexpr float kArchDepth = 3.0f;     // z scale of the arch mesh (0.2 deep per unit)
constexpr int kShardCount = 8;         // pieces of a broken shell
constexpr int kConfettiCount = 48;

// Materials that are scene assets (shared by every object drawing with them).
struct SceneMaterials {
    // characters (game manager bindings)
    MaterialRef char1Trail, char2Trail, char1Body, char2Body, startBody, startTrail;
    // track
    MaterialRef envir, envirReward, rewardStripe, edge, obstacle, obstacleMoving, obstacleTop;
    MaterialRef pad, padRim, ramp, finishDark, finishLight, finishPole, bridgeWood, bridgeRope;
    MaterialRef archDef, archPass, archGlow, coin, coinRim;
    // effects and scenery
    MaterialRef splash, landRing, confetti[5], shard, cloud, crystal, stencil;
    // palettes (game manager bindings)
    std::vector<MaterialRef> cm1, cm2, rainbow, bgColors, envirColors;
};

struct SceneAnimations {
    AnimatorControllerRef rig;      // on the jump pivot: "Start" and the hurt layer
    AnimatorControllerRef coin;     // "Coin_idle", "Coin_collect"
    AnimatorControllerRef pad;      // trampoline pad: "idle", "wave"
    AnimatorControllerRef arch;     // "idle", "bounce"
    AnimatorControllerRef popup;    // UI popups: rise and fade, then hide
    AnimatorControllerRef praise;   // cool text: pop in, hold, fade
    AnimatorControllerRef burst;    // landing ring: grow and fade
    AnimatorControllerRef confetti; // confetti pieces fall and spin
    AnimatorControllerRef shell;    // broken shell shards fly apart
};

struct SceneKit {
    SceneMaterials mat;
    SceneAnimations anim;
};

// ---- poses shared by the clips and the builders (Animations.cpp)
Vec3 ShardOffset(int i, float t);
void ConfettiPose(int i, float t, Vec3& pos, Vec3& euler);

// ---- procedural textures (Textures.cpp)
TextureRef CrackTexture();   // dark cracks on white: the hit shell
TextureRef SplatTexture();   // a round paint blob with drips: landing splashes

// ---- effect templates that other builders file (Effects.cpp)
GameObject* LandingEffect(const SceneKit& kit);  // pFinish[1]: the reward landing burst
GameObject* AwardLabel(const SceneKit& kit);     // pFinish[2]: "+<coins>" on the canvas

// ---- shape helpers (Shapes.cpp)

// A stored template root (never runs; cloned by the game).
GameObject* Template(const std::string& name);
// An empty object at a local pose; a scene root when parent is null.
GameObject* Node(GameObject* parent, const std::string& name, Vec3 pos = {}, Vec3 scale = {1, 1, 1},
                 Vec3 euler = {});
// An object drawn with a mesh and one shared material.
GameObject* Shape(GameObject* parent, const std::string& name, MeshKind mesh, const MaterialRef& m, Vec3 pos,
                  Vec3 scale, Vec3 euler = {});
// A box whose top face lies at `top`, spanning x0..x1 and z0..z1, `depth` deep.
GameObject* Slab(GameObject* parent, const std::string& name, const MaterialRef& m, float x0, float x1, float z0,
                 float z1, float top = 0, float depth = kSlabDepth);
// Puts a unit box collider on the object (matching a Box mesh) on a layer.
void Solid(GameObject* obj, int layer);
// A ground slab the characters roll and paint on: collider, paint surface, ground layer.
GameObject* GroundSlab(GameObject* parent, const std::string& name, const MaterialRef& m, float x0, float x1,
                       float z0, float z1);

// ---- the parts of the scene, one file each
void BuildMaterials(SceneKit& kit);                       // Palettes.cpp
void BuildAnimations(SceneKit& kit);                      // Animations.cpp
void ApplyPalettes(GameManager& gm, const SceneKit& kit); // Palettes.cpp
void ApplyCurves(GameManager& gm);                        // Curves.cpp
void BuildRig(GameManager& gm, const SceneKit& kit);      // Rig.cpp
// onDemand: each panel is built when a track first asks for it (GameManager::BuildPanel).
void BuildRoadTemplates(GameManager& gm, const SceneKit& kit, bool onDemand);  // RoadTemplates.cpp
void BuildTrackPieces(GameManager& gm, const SceneKit& kit);    // TrackPieces.cpp (ramps, finish, arches)
void BuildTrampolines(GameManager& gm, const SceneKit& kit, bool onDemand);  // Trampolines.cpp; onDemand: GameManager::BuildTrampoline
void BuildCoins(GameManager& gm, const SceneKit& kit, bool onDemand);  // Coins.cpp; onDemand: GameManager::BuildCoinGroup
void BuildScenery(GameManager& gm, const SceneKit& kit);        // Scenery.cpp
void BuildEffects(GameManager& gm, const SceneKit& kit);        // Effects.cpp
void BuildHud(GameManager& gm, const SceneKit& kit);            // Hud.cpp
void BuildScreenTemplate(GameManager& gm, const SceneKit& kit); // ScreenTemplate.cpp
void BuildTutorials(GameManager& gm);                           // Tutorials.cpp

}  // namespace tints::content
