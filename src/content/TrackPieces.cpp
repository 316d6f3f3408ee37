// Slope ramps, the finish and the arches.
//
// Ramps (pSlopeJump, "s<n>" in the level text, 1-based): a wedge over the first 1.8
// units of the row after the request, launching a jump that clears that row. The
// launcher on child 0 measures to the pair's pivot (the centre line), so the pair
// jumps wherever the characters are. Its slope matches the start of the jump arc.
//   1 "ramp"       jump 7 high     2 "ramp_high"  jump 11 high     3 "ramp_low"  jump 4 high
// Placed turned around as a landing ramp ("s1,1"), its launcher is switched off.
//
// Arches (pArch): "a" puts one arch on the centre line: passing through it (crossing
// the centre at that moment) raises the speed, missing it counts a miss. "a2" puts a
// pair of arches over the rest lanes that light up together: passing at rest counts.
#include <cmath>

#include "content/Curves.h"
#include "content/Layers.h"
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "track/Spring_Jump.h"

namespace tints::content {

namespace {

struct RampKind {
    const char* name;
    float height;     // top edge above the road
    float extraJump;  // added to the jump height (InfusedJumpPower)
};
constexpr RampKind kRamps[] = {{"ramp", 1.25f, 0}, {"ramp_high", 2.0f, 4}, {"ramp_low", 0.7f, -3}};
constexpr float kRampLength = 1.8f;

GameObject* Ramp(const RampKind& k, const SceneMaterials& m) {
    GameObject* ramp = Template(k.name);
    GameObject* launcher = Node(ramp, "spring_launch", Vec3{0, 0.25f, 0});
    auto* sj = launcher->AddComponent<Spring_Jump>();
    sj->LineChk = true;
    // The launcher checks once a frame; firing 1.2 units before the wedge leaves room
    // for a whole frame of top speed before the pair would reach the gap beyond it.
    sj->DistThresh = 3.0f;
    sj->InfusedJumpPower = k.extraJump;
    // The wedge rises toward the launch point (local z 0) from 1.8 units before it.
    // It stands over the gap it clears, so it is ground: a pair still on it before the
    // launch is on the track, not falling.
    Solid(Shape(ramp, "Wedge", MeshKind::Ramp, m.ramp, Vec3{0, k.height * 0.5f, -kRampLength * 0.5f},
                Vec3{20, k.height, kRampLength}),
          kGroundLayer);
    Slab(ramp, "Lip", m.obstacleTop, -10, 10, -0.25f, 0, k.height + 0.06f, 0.12f);
    // Struts under the high edge, down into the haze.
    for (float x : {-8.0f, 0.0f, 8.0f})
        Shape(ramp, "Strut", MeshKind::Cylinder, m.edge, Vec3{x, k.height - 12, -0.4f}, Vec3{0.7f, 12, 0.7f})
            ->SetLayer(kDecorLayer);
    return ramp;
}

GameObject* FinishLine(const SceneMaterials& m) {
    GameObject* fin = Template("finish_line");
    // Child 0: the launcher of the final jump (the track build fills its values).
    GameObject* launcher = Node(fin, "launch_finish", Vec3{0, 0.2f, 0});
    auto* sj = launcher->AddComponent<Spring_Jump>();
    sj->LineChk = true;
    sj->DistThresh = 1.5f;
    // A chequered band on the road, posts and a chequered banner overhead.
    for (int col = 0; col < 10; ++col)
        for (int row = 0; row < 2; ++row) {
            const float x0 = -10 + 2.0f * static_cast<float>(col), z0 = -2.0f + static_cast<float>(row);
            Slab(fin, "Check", (col + row) % 2 ? m.finishDark : m.finishLight, x0, x0 + 2, z0, z0 + 1, 0.02f, 0.1f);
        }
    for (float x : {-11.0f, 11.0f})
        Shape(fin, "Pole", MeshKind::Cylinder, m.finishPole, Vec3{x, 4, -1}, Vec3{0.8f, 4, 0.8f});
    for (int col = 0; col < 11; ++col)
        Shape(fin, "Banner", MeshKind::Box, col % 2 ? m.finishDark : m.finishLight,
              Vec3{-10 + 2.0f * static_cast<float>(col), 7.6f, -1}, Vec3{2, 1.4f, 0.3f});
    return fin;
}

// One arch object: the glowing doorway with its launcher component and bounce clip.
GameObject* ArchGate(GameObject* parent, const std::string& name, Vec3 at, bool multi, const SceneKit& kit) {
    const SceneMaterials& m = kit.mat;
    GameObject* gate = Node(parent, name, at + Vec3{0, kArchHeight * 0.5f, 0}, Vec3{kArchWidth, kArchHeight, kArchDepth});
    auto* mr = gate->AddComponent<MeshRenderer>();
    mr->mesh = MeshKind::Arch;
    // First material: the glow the pass sweeps over it; second: white that turns gold.
    mr->SetSharedMaterials({m.archGlow, m.archDef});
    auto* sj = gate->AddComponent<Spring_Jump>();
    sj->ArchPoint = true;
    sj->MultiArches = multi;
    // Measured from the arch's middle (2.75 up) to the first character: passing within
    // about 3 units of the arch's centre line counts.
    sj->DistThresh = 4;
    sj->AnimTime = 0.6f;
    sj->BounceAnim_Time = 0.05f;
    sj->ArchFx = ArchPulse();
    // Only the picture reads its swell (the launcher measures from its position, and it
    // has no collider): unseen it need not pose, and a passed arch stops for good.
    gate->AddComponent<Animator>(kit.anim.arch, "idle")->culling = Animator::Culling::CullUpdateTransforms;
    // Child 0 lights up when the arch is passed: sparkles around the doorway.
    GameObject* sparkle = Node(gate, "Sparkle");
    for (int i = 0; i < 6; ++i) {
        const float a = static_cast<float>(i) / 5.0f * kPi;
        Shape(sparkle, "Star", MeshKind::Sphere, m.archPass,
              Vec3{0.62f * std::cos(a), 0.1f + 0.55f * std::sin(a), 0}, Vec3{0.06f, 0.08f, 0.2f});
    }
    sparkle->SetActive(false);
    return gate;
}

}  // namespace

void BuildTrackPieces(GameManager& gm, const SceneKit& kit) {
    gm.pSlopeJump.clear();
    for (const RampKind& k : kRamps) gm.pSlopeJump.push_back(Ramp(k, kit.mat));

    gm.pFinish = {FinishLine(kit.mat), LandingEffect(kit), AwardLabel(kit)};

    GameObject* arch = Template("arch");
    ArchGate(arch, "arch_gate", {}, false, kit);
    GameObject* arch2 = Template("arch2");
    for (float x : {-kLaneX, kLaneX}) {
        GameObject* side = Node(arch2, x < 0 ? "ArchL" : "ArchR", Vec3{x, 0, 0});
        ArchGate(side, "arch_gate", {}, true, kit);
    }
    gm.pArch = {arch, arch2};
}

}  // namespace tints::content
