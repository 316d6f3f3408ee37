// The character rig and the camera rig, shaped exactly as the game manager binds them:
//
//   PlayerPivot                      moves along +z
//     JumpPivot (child 0, Animator)  lifted by jumps
//       Char1, Char2                 the twist targets (invisible)
//       Char1M, Char2M               the visible characters, following their targets
//         Mesh                       squashed on landing; origin at the ball's centre
//           Spin (child 0)           rolls about x, drops as Mesh squashes; child 0 is the intact shell
//             Shell (child 0)
//               Rim                  a dark ring round the ball, facing the camera
//           PaintP (child 1)         trail and road painter, its ray reaching the road
//         Stencil_TrailMask          hides the trail near the start line
//   mCam                             camera rig, follows the jump pivot
//     MainCamera (child 0)
//       UI_Cam                       parent of the end confetti, in front of the lens
#include "content/Layers.h"
#include "content/SceneKit.h"
#include "decor/LookAt_Cam.h"
#include "decor/RayPainter.h"
#include "game/GameManager.h"
#include "platform/Camera.h"
#include "platform/Trail.h"

namespace tints::content {

namespace {

constexpr float kBallDiameter = 2.2f;
// The trails lie this far over the road they paint, clear of its depth; the second
// character's lies a step higher, so where the two cross one is over the other
// instead of both in one plane, fighting for each pixel.
constexpr float kTrailLift = 0.03f, kTrailStep = 0.02f;

// In the shell's units (the ball is 1 across): the ring's inner edge, 0.4 of its size,
// at 0.97 of the ball's radius.
constexpr float kRimScale = 0.5f * 0.97f / 0.4f;

GameObject* Character(GameObject* parent, const std::string& name, const MaterialRef& body,
                      const MaterialRef& trail, const MaterialRef& stripe, const MaterialRef& rimMat,
                      const MaterialRef& stencil, int channel) {
    GameObject* holder = Node(parent, name);
    // The level reset puts Spin back at Mesh's origin, so the lift that sets the ball on
    // the road (its radius, less the pivot's 0.25) lives on Mesh, which keeps its place.
    GameObject* mesh = Node(holder, "Mesh", Vec3{0, kBallDiameter * 0.5f - 0.25f, 0});
    GameObject* spin = Node(mesh, "Spin");
    GameObject* shell = Shape(spin, "Shell", MeshKind::Sphere, body, {}, Vec3{1, 1, 1} * kBallDiameter);
    // A band around the ball makes the roll visible; it goes with the shell when it breaks.
    Shape(shell, "Band", MeshKind::Torus, stripe, {}, Vec3{1.07f, 1.6f, 1.07f}, Vec3{0, 0, 90});
    // Its outline: over ground of its own colour (a yellow ball on the yellow reward
    // field) the ball would read as a hole. The ring's inner edge (0.4 of its size)
    // sits just inside the ball's edge, so only a thin dark rim shows round it.
    GameObject* rim = Node(shell, "Rim");
    rim->AddComponent<LookAt_Cam>();
    Shape(rim, "RimMesh", MeshKind::Ring, rimMat, {}, Vec3{1, 1, 1} * kRimScale, Vec3{90, 0, 0});

    GameObject* paint = Node(mesh, "PaintP", Vec3{0, 0, 0});
    auto* tr = paint->AddComponent<TrailRenderer>();
    tr->material = trail;
    tr->time = 0.9f;
    tr->startWidth = 1.7f;
    tr->endWidth = 0.3f;
    tr->minVertexDistance = 0.25f;
    // PaintP rides at the ball's centre; its trail is paint on the road under the ball.
    tr->offset = Vec3{0, -kBallDiameter * 0.5f + kTrailLift + kTrailStep * static_cast<float>(channel), 0};
    auto* painter = paint->AddComponent<RayPainter>();
    painter->brush.splatChannel = channel;
    // Splat size is in the surface's own units: 0.1 of a full road's 20 is a 2-unit dab.
    painter->brush.splatSize = 0.1f;
    painter->brush.splatScaleRange = Vec2{0.9f, 1.1f};
    // PaintP rides at the ball's centre: the ray still starts 0.6 above the ball's foot
    // and ends 0.6 below it, so it paints exactly where it did with PaintP on the road.
    painter->OffsetStart = Vec3{0, 0.6f, 0};
    painter->RayLenght = kBallDiameter * 0.5f + 1.2f;
    painter->CollisionLayers = kCollisionLayers;

    Shape(holder, "Stencil_TrailMask", MeshKind::Box, stencil, Vec3{0, 0.3f, -7}, Vec3{3.5f, 0.6f, 14});
    return holder;
}

}  // namespace

void BuildRig(GameManager& gm, const SceneKit& kit) {
    const SceneMaterials& m = kit.mat;

    GameObject* pivot = Node(nullptr, "PlayerPivot");
    pivot->SetPosition(Vec3{0, 0.25f, gm.StartPos});
    GameObject* jump = Node(pivot, "JumpPivot");
    jump->AddComponent<Animator>(kit.anim.rig, "Start");
    GameObject* char1 = Node(jump, "Char1");
    GameObject* char2 = Node(jump, "Char2");
    MaterialRef stripe = Material::Make("CharStripe", Color::White());
    stripe->SetFloat("_Glossiness", 0.8f);
    stripe->SetColor("_EmissionColor", Color::Hex(0x505050));
    MaterialRef rim = Material::Make("CharRim", Color::Hex(0x23263a));
    GameObject* char1M = Character(jump, "Char1M", m.char1Body, m.char1Trail, stripe, rim, m.stencil, 0);
    GameObject* char2M = Character(jump, "Char2M", m.char2Body, m.char2Trail, stripe, rim, m.stencil, 1);
    gm.PlayerPivot = pivot;
    gm.Char1 = char1;
    gm.Char2 = char2;
    gm.Char1M = char1M;
    gm.Char2M = char2M;
    gm.BallRadius = kBallDiameter * 0.5f;

    // Camera: high behind the pair, looking down the track. With a 60 degree vertical
    // view on a 9:16 screen this shows the whole 20-unit road at the pair.
    GameObject* rig = Node(nullptr, "mCam");
    GameObject* camObj = Node(rig, "MainCamera", Vec3{0, 19, -25}, {1, 1, 1}, Vec3{35, 0, 0});
    auto* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 60;
    cam->nearClip = 0.5f;
    cam->farClip = 520;
    cam->backgroundColor = m.bgColors.empty() ? Color::Hex(0x8ed8ff) : m.bgColors[0]->GetColor("_Tint");
    GameObject* uiCam = Node(camObj, "UI_Cam");
    gm.mCam = rig;
    gm.UI_Cam = uiCam;

    // The intro backdrop masks the trails over the start area while the pair spreads.
    GameObject* backdrop =
        Shape(nullptr, "Stencil_BG", MeshKind::Box, m.stencil, Vec3{0, 0.5f, -1}, Vec3{26, 1.2f, 18});
    backdrop->SetActive(false);
    gm.Stencil_BG = backdrop;
}

}  // namespace tints::content
