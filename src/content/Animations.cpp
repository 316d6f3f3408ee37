// The scene's animation clips. Each clip poses its object from the state time alone
// (and blends toward that pose by the weight), so a clip never drifts and a clone
// starts from the same pose as its template.
#include <cmath>

#include "content/SceneKit.h"
#include "platform/UI.h"

namespace tints::content {

namespace {

Vec3 LerpV(Vec3 a, Vec3 b, float w) { return a + (b - a) * Clamp01(w); }

void PoseLocal(GameObject& o, Vec3 pos, Vec3 scale, float w) {
    o.SetLocalPosition(LerpV(o.LocalPosition(), pos, w));
    o.SetLocalScale(LerpV(o.LocalScale(), scale, w));
}

// Small deterministic hash: the same piece always flies the same way.
float Hash01(int i, int salt) {
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

AnimState Still(const std::string& name) {
    AnimState s;
    s.name = name;
    s.length = 1;
    s.loop = true;
    return s;
}

}  // namespace

Vec3 ShardOffset(int i, float t) {
    // Eight pieces of a shell of radius 1.1: they pop outward and drop onto the road.
    const float a = (static_cast<float>(i) + 0.5f) * (2 * kPi / kShardCount);
    const float up = (i % 2 == 0) ? 0.45f : -0.25f;
    Vec3 dir{std::cos(a), up, std::sin(a)};
    const float spread = 0.55f + 2.2f * Clamp01(t / 0.35f);
    Vec3 p = dir * spread;
    const float fall = Clamp01((t - 0.1f) / 0.5f);
    p.y = Lerp(p.y, -0.8f, fall * fall);
    return p;
}

void ConfettiPose(int i, float t, Vec3& pos, Vec3& euler) {
    // Pieces in front of the camera: a band 14 wide, falling from above the view.
    const float x = (Hash01(i, 1) - 0.5f) * 14.0f;
    const float z = 8.0f + Hash01(i, 2) * 6.0f;
    const float y0 = 6.0f + Hash01(i, 3) * 5.0f;
    const float speed = 2.2f + Hash01(i, 4) * 2.0f;
    const float sway = std::sin(t * (2.0f + Hash01(i, 5) * 3.0f) + static_cast<float>(i)) * 0.6f;
    pos = Vec3{x + sway, y0 - speed * t, z};
    euler = Vec3{Hash01(i, 6) * 360 + t * 300 * (Hash01(i, 7) + 0.3f), Hash01(i, 8) * 360 + t * 200, 0};
}

void BuildAnimations(SceneKit& kit) {
    SceneAnimations& a = kit.anim;

    // The jump pivot's controller: the game sets its parameters and plays "Start" at
    // every reset; the pose itself comes from the game code, so the states are still.
    a.rig = std::make_shared<AnimatorController>();
    a.rig->name = "PlayerRig";
    a.rig->layerCount = 2;
    a.rig->Add(Still("Start"));
    a.rig->Add(Still("Run"));
    a.rig->Add(Still("Hurt"));

    // Coins: the body (child of the collider object) bobs and spins; collected, it
    // jumps up, swells and shrinks away.
    a.coin = std::make_shared<AnimatorController>();
    a.coin->name = "Coin";
    {
        AnimState idle;
        idle.name = "Coin_idle";
        idle.length = 1.6f;
        idle.sample = [](GameObject& o, float t, float w) {
            const float ph = t / 1.6f * 2 * kPi;
            PoseLocal(o, Vec3{0, kCoinBodyY + 0.18f * std::sin(ph), 0}, Vec3{1, 1, 1} * kCoinSize, w);
            o.SetLocalEulerAngles(Vec3{0, t / 1.6f * 360.0f, 0});
        };
        a.coin->Add(idle);
        AnimState pick;
        pick.name = "Coin_collect";
        pick.length = 0.45f;
        pick.loop = false;
        pick.sample = [](GameObject& o, float t, float w) {
            const float u = Clamp01(t / 0.45f);
            const float s = u < 0.3f ? Lerp(1.0f, 1.5f, u / 0.3f) : Lerp(1.5f, 0.0f, (u - 0.3f) / 0.7f);
            PoseLocal(o, Vec3{0, kCoinBodyY + 2.6f * std::sin(u * kPi * 0.5f), 0}, Vec3{1, 1, 1} * (kCoinSize * s), w);
            o.SetLocalEulerAngles(Vec3{0, u * 720.0f, 0});
        };
        a.coin->Add(pick);
    }

    // Trampoline pads squash and spring back when they launch the pair.
    a.pad = std::make_shared<AnimatorController>();
    a.pad->name = "TrampolinePad";
    a.pad->Add(Still("idle"));
    {
        AnimState wave;
        wave.name = "wave";
        wave.length = 0.6f;
        wave.loop = false;
        // The end writes the pad's own size exactly (k is 1; from any k in 0.55..1.75 the
        // step to 1 is exact), so a played-through wave may stop posing.
        wave.holdsEndPose = true;
        wave.sample = [](GameObject& o, float t, float w) {
            const float u = Clamp01(t / 0.6f);
            const float k = 1 + 0.9f * std::sin(u * kPi * 3) * (1 - u);
            PoseLocal(o, o.LocalPosition(), Vec3{kPadDiameter, kPadHeight * k, kPadDiameter}, w);
        };
        a.pad->Add(wave);
    }

    // Arches swell once when passed.
    a.arch = std::make_shared<AnimatorController>();
    a.arch->name = "Arch";
    a.arch->Add(Still("idle"));
    {
        AnimState bounce;
        bounce.name = "bounce";
        bounce.length = 0.45f;
        bounce.loop = false;
        bounce.sample = [](GameObject& o, float t, float w) {
            const float u = Clamp01(t / 0.45f);
            const float k = 1 + 0.16f * std::sin(u * kPi) * (1 - 0.4f * u);
            PoseLocal(o, o.LocalPosition(), Vec3{kArchWidth * k, kArchHeight * k, kArchDepth}, w);
        };
        a.arch->Add(bounce);
    }

    // UI popups (the "+1" of a coin): child 0 rises and fades out, then hides.
    a.popup = std::make_shared<AnimatorController>();
    a.popup->name = "Popup";
    {
        AnimState rise;
        rise.name = "rise";
        rise.length = 0.8f;
        rise.loop = false;
        rise.sample = [](GameObject& o, float t, float) {
            GameObject* label = o.Child(0);
            if (!label) return;
            const float u = Clamp01(t / 0.8f);
            // A steady climb: coins picked in a quick row give popups that follow one
            // another up the screen instead of piling up where an easing would slow them.
            label->SetLocalPosition(Vec3{0, 40 + 320 * u, 0});
            const float s = u < 0.15f ? Lerp(0.6f, 1.15f, u / 0.15f) : 1.15f - 0.15f * u;
            label->SetLocalScale(Vec3{s, s, 1});
            if (auto* text = label->GetComponent<TextLabel>()) {
                text->color.a = u < 0.6f ? 1.0f : Lerp(1.0f, 0.0f, (u - 0.6f) / 0.4f);
                text->visible = u < 1.0f;
            }
        };
        a.popup->Add(rise);
    }

    // Praise texts pop in, hold and fade.
    a.praise = std::make_shared<AnimatorController>();
    a.praise->name = "Praise";
    {
        AnimState pop;
        pop.name = "pop";
        pop.length = 1.6f;
        pop.loop = false;
        pop.sample = [](GameObject& o, float t, float) {
            const float u = Clamp01(t / 1.6f);
            float s = 1;
            if (u < 0.1f) s = Lerp(0.2f, 1.25f, u / 0.1f);
            else if (u < 0.18f) s = Lerp(1.25f, 1.0f, (u - 0.1f) / 0.08f);
            o.SetLocalScale(Vec3{s, s, 1});
            if (auto* text = o.GetComponentInChildren<TextLabel>(true)) {
                text->color.a = u < 0.75f ? 1.0f : Lerp(1.0f, 0.0f, (u - 0.75f) / 0.25f);
                text->visible = u < 1.0f;
            }
        };
        a.praise->Add(pop);
    }

    // The reward landing ring: grows and fades on the road.
    a.burst = std::make_shared<AnimatorController>();
    a.burst->name = "Burst";
    {
        AnimState grow;
        grow.name = "grow";
        grow.length = 0.7f;
        grow.loop = false;
        grow.sample = [](GameObject& o, float t, float) {
            const float u = Clamp01(t / 0.7f);
            for (int i = 0; i < o.ChildCount(); ++i) {
                GameObject* ring = o.Child(i);
                const float d = 2 + (10 + 6 * static_cast<float>(i)) * std::sqrt(u);
                ring->SetLocalScale(Vec3{d, 1, d});
                if (auto* mr = ring->GetComponent<MeshRenderer>()) {
                    Color c = mr->Material()->GetColor();
                    c.a = (1 - u) * 0.85f;
                    mr->Material()->SetColor(c);
                    mr->visible = u < 1.0f;
                }
            }
        };
        a.burst->Add(grow);
    }

    // End confetti in front of the camera.
    a.confetti = std::make_shared<AnimatorController>();
    a.confetti->name = "Confetti";
    {
        AnimState fall;
        fall.name = "fall";
        fall.length = 4.0f;
        fall.loop = false;
        fall.sample = [](GameObject& o, float t, float) {
            for (int i = 0; i < o.ChildCount(); ++i) {
                Vec3 p, e;
                ConfettiPose(i, t, p, e);
                GameObject* piece = o.Child(i);
                piece->SetLocalPosition(p);
                piece->SetLocalEulerAngles(e);
            }
        };
        a.confetti->Add(fall);
    }

    // Broken shells: the shards pop apart.
    a.shell = std::make_shared<AnimatorController>();
    a.shell->name = "BrokenShell";
    {
        AnimState burst;
        burst.name = "burst";
        burst.length = 0.6f;
        burst.loop = false;
        burst.sample = [](GameObject& o, float t, float) {
            for (int i = 0; i < o.ChildCount() && i < kShardCount; ++i) {
                GameObject* shard = o.Child(i);
                shard->SetLocalPosition(ShardOffset(i, t));
                shard->SetLocalEulerAngles(Vec3{t * 400.0f * (i % 2 ? 1.0f : -1.0f), static_cast<float>(i) * 45, 0});
            }
        };
        a.shell->Add(burst);
    }
}

}  // namespace tints::content
