/*
 * Puts the chosen look on both characters. WearEquipped asks the wallet for one skin and one
 * trail, and WearSkin and WearTrail apply them to whichever parts of the pair exist. For a skin,
 * Dress swaps the shell's mesh and scale, then rebuilds one child holding the pattern or extra
 * parts. Textures and materials are made on first use and kept in static caches, so both shells
 * share them.
 */
#include "shop/Looks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "game/GameManager.h"
#include "platform/Trail.h"
#include "shop/Wallet.h"

namespace tints::shop {

namespace {

constexpr const char* kDeco = "SkinDeco";
constexpr float kCubeSide = 0.8f;  // a cube skin's side, as a share of the ball's diameter
// Twice as wide as high, so the Dots, Checker and Stars cells are square in texels: 128 / 8 and 64
// / 4 are both 16.
constexpr int kTexW = 128, kTexH = 64;

// Coverage 0..1 of a shape whose signed distance (in texels, < 0 inside) is d.
float Cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// u runs around the ball (0..1), v from pole to pole; both in cells of a grid.
float PatternCoverage(SkinPattern p, float u, float v) {
    const float kPi = 3.14159265f;
    switch (p) {
        case SkinPattern::None: return 0;
        case SkinPattern::Stripes: {
            // Eight bands pole to pole; distance to the band's edge in texels.
            const float cell = std::fmod(v * 8, 1.0f);
            // A cell is 64 / 8 = 8 texels high, so the band reaches 0.22 * 8 = 1.76 texels either
            // side of its middle.
            return Cover((std::fabs(cell - 0.5f) - 0.22f) * kTexH / 8);
        }
        case SkinPattern::Dots: {
            const float cu = std::fmod(u * 12, 1.0f) - 0.5f, cv = std::fmod(v * 6, 1.0f) - 0.5f;
            const float du = cu * kTexW / 12, dv = cv * kTexH / 6;
            return Cover(std::sqrt(du * du + dv * dv) - 3.2f);
        }
        case SkinPattern::Checker: {
            const int a = static_cast<int>(u * 8), b = static_cast<int>(v * 4);
            const float eu = std::fabs(std::fmod(u * 8, 1.0f) - 0.5f), ev = std::fabs(std::fmod(v * 4, 1.0f) - 0.5f);
            // The larger of the two offsets gives a square: 0 on the cell's border, negative
            // inside.
            const float edge = std::max(eu * kTexW / 8, ev * kTexH / 4) - kTexH / 8.0f;
            return (a + b) % 2 == 0 ? Cover(edge) : 0.0f;
        }
        case SkinPattern::Stars: {
            // Five-pointed stars on a staggered grid.
            const int row = static_cast<int>(v * 4);
            // Odd rows shift by half a cell. With eight whole cells around, a star cut at u = 1
            // carries on at u = 0.
            const float su = u * 8 + (row % 2) * 0.5f;
            const float cu = (std::fmod(su, 1.0f) - 0.5f) * kTexW / 8, cv = (std::fmod(v * 4, 1.0f) - 0.5f) * kTexH / 4;
            const float r = std::sqrt(cu * cu + cv * cv);
            const float a = std::atan2(cv, cu);
            // Peaks at five angles, one of them -90 degrees; the radius runs from 2.6 texels
            // between points to 6 at a tip, inside the cell's half width of 8.
            const float spike = 0.5f + 0.5f * std::cos(5 * (a + kPi / 2));
            const float radius = 2.6f + 3.4f * spike * spike;
            return Cover(r - radius);
        }
        case SkinPattern::Zigzag: {
            const float tri = std::fabs(std::fmod(u * 16, 1.0f) - 0.5f) * 2;  // 0..1 teeth around
            // The teeth push the band along v by up to 0.35 of its spacing; tri is 1 at both u = 0
            // and u = 1, so the seam closes.
            const float cell = std::fmod(v * 5 + tri * 0.35f, 1.0f);
            return Cover((std::fabs(cell - 0.5f) - 0.16f) * kTexH / 5);
        }
    }
    return 0;
}

MaterialRef PatternMaterial(const ShopItem& skin) {
    static std::array<MaterialRef, 16> cache{};
    MaterialRef& m = cache[static_cast<size_t>(skin.code) % cache.size()];
    // Codes 16 apart share a slot, so the name must match too; otherwise the slot is refilled for
    // this skin.
    if (m && m->name == std::string("SkinPattern_") + skin.id) return m;
    m = Material::Make(std::string("SkinPattern_") + skin.id, skin.accent);
    m->SetTexture("_MainTex", PatternTexture(skin.pattern));
    m->SetFloat("_Glossiness", 0.35f);
    m->renderQueue = 3006;  // over the shell (3005)
    return m;
}

MaterialRef AccentMaterial(const ShopItem& skin) {
    static std::array<MaterialRef, 16> cache{};
    MaterialRef& m = cache[static_cast<size_t>(skin.code) % cache.size()];
    if (m) return m;
    m = Material::Make(std::string("SkinAccent_") + skin.id, skin.accent);
    m->SetColor("_EmissionColor", skin.accent * 0.35f);
    m->SetFloat("_Glossiness", 0.8f);
    return m;
}

// Position and scale are in the parent's space; under the shell, 1 is the shell's own size.
GameObject* Part(GameObject* parent, const char* name, MeshKind mesh, const MaterialRef& m, Vec3 pos, Vec3 scale,
                 Quat rot = Quat::Identity()) {
    GameObject* o = GameObject::Create(name, parent);
    o->SetLocalPosition(pos);
    o->SetLocalRotation(rot);
    o->SetLocalScale(scale);
    o->AddComponent<MeshRenderer>(mesh, m);
    return o;
}

void AddSpikes(GameObject* deco, const MaterialRef& body) {
    // Six axes and eight corners: spikes all round, whichever way the ball rolls.
    std::vector<Vec3> dirs = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f}) dirs.push_back(Vec3{x, y, z}.Normalized());
    for (const Vec3& d : dirs) {
        // The up vector must not be parallel to d, so the two vertical spikes use x instead.
        const Vec3 up = std::fabs(d.y) > 0.9f ? Vec3{1, 0, 0} : Vec3::Up();
        // The cone's tip is its +y: turn +y to +z (Euler 90 about x), then +z to d.
        const Quat rot = Quat::LookRotation(d, up) * Quat::Euler(90, 0, 0);
        Part(deco, "Spike", MeshKind::Cone, body, d * 0.52f, Vec3{0.2f, 0.26f, 0.2f}, rot);
    }
}

GameObject* ShellOf(const Ref<GameObject>& spin) {
    if (!spin) return nullptr;
    if (GameObject* shell = spin->FindChild("Shell")) return shell;
    return spin->Child(0);
}

// Works from whatever look is on now, so changes can follow each other without the size drifting.
// A ball of diameter 2 becomes a cube of scale 1.6, and the next call reads 1.6 / 0.8 = 2 again.
// This relies on a Box mesh always carrying the kCubeSide factor.
void Dress(GameObject& shell, const ShopItem& skin) {
    auto* mr = shell.GetComponent<MeshRenderer>();
    if (!mr) return;
    // The ball's diameter, whatever the shell wears now.
    const float diameter = shell.LocalScale().x / (mr->mesh == MeshKind::Box ? kCubeSide : 1.0f);
    const bool cube = skin.shape == SkinShape::Cube;
    // Changed only after the diameter is read, which depends on the old mesh.
    mr->mesh = cube ? MeshKind::Box : MeshKind::Sphere;
    shell.SetLocalScale(Vec3{1, 1, 1} * (cube ? diameter * kCubeSide : diameter));
    if (GameObject* band = shell.FindChild("Band"))
        band->SetActive(skin.pattern == SkinPattern::None && skin.shape != SkinShape::Cube);
    if (GameObject* old = shell.FindChild(kDeco)) {
        old->SetName(std::string(kDeco) + "_old");  // frees the name now; destroyed at frame end
        GameObject::Destroy(old);
    }
    // Comes after the old decoration is removed, so the plain ball also clears the previous look.
    if (skin.pattern == SkinPattern::None && skin.shape == SkinShape::Ball) return;
    GameObject* deco = GameObject::Create(kDeco, &shell);
    deco->SetLocalPosition(Vec3{});
    deco->SetLocalScale(Vec3{1, 1, 1});
    if (skin.pattern != SkinPattern::None)
        Part(deco, "Pattern", MeshKind::Sphere, PatternMaterial(skin), Vec3{}, Vec3{1, 1, 1} * 1.025f);
    // Spikes share the shell's material, so a colour set on that material shows on them too.
    if (skin.shape == SkinShape::Spiky) AddSpikes(deco, mr->SharedMaterial());
    if (skin.shape == SkinShape::Planet)
        // A ring about the rolling axis turns in itself, so it reads as steady.
        Part(deco, "Ring", MeshKind::Torus, AccentMaterial(skin), Vec3{}, Vec3{1.75f, 0.35f, 1.75f},
             Quat::Euler(0, 0, 90));
}

}  // namespace

TextureRef PatternTexture(SkinPattern pattern) {
    if (pattern == SkinPattern::None) return nullptr;
    static std::array<TextureRef, 8> cache{};
    // Indexed by the enum's value: a pattern numbered 8 or above needs a larger array.
    TextureRef& t = cache[static_cast<size_t>(pattern)];
    if (t) return t;
    t = Texture::Make("skin_pattern", kTexW, kTexH, Color{1, 1, 1, 0});
    // 4x4 samples a texel: the edges come out smooth.
    for (int y = 0; y < kTexH; ++y) {
        for (int x = 0; x < kTexW; ++x) {
            float sum = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    sum += PatternCoverage(pattern, (x + (sx + 0.5f) / 4) / kTexW, (y + (sy + 0.5f) / 4) / kTexH);
            const size_t i = (static_cast<size_t>(y) * kTexW + x) * 4;
            // Only alpha is written; the material's colour tints the white texels. Full coverage
            // stops at 235 of 255, leaving a little of the shell visible, and 8 hits of 16 give
            // 118.
            t->pixels[i + 3] = static_cast<uint8_t>(std::lround(std::clamp(sum / 16, 0.0f, 1.0f) * 235));
        }
    }
    t->version++;
    return t;
}

void WearSkin(GameManager& gm, const ShopItem& skin) {
    if (skin.kind != ItemKind::Skin) return;
    for (const Ref<GameObject>* spin : {&gm.SpinChar1, &gm.SpinChar2})
        if (GameObject* shell = ShellOf(*spin)) Dress(*shell, skin);
}

void WearTrail(GameManager& gm, const ShopItem& trail) {
    if (trail.kind != ItemKind::Trail) return;
    for (const Ref<GameObject>* paint : {&gm.PaintP1, &gm.PaintP2}) {
        if (!*paint) continue;
        if (auto* tr = (*paint)->GetComponent<TrailRenderer>()) {
            tr->time = trail.trail.time;
            tr->startWidth = trail.trail.startWidth;
            tr->endWidth = trail.trail.endWidth;
        }
    }
}

// The wallet falls back to the default item, so both calls always have a look to apply.
void WearEquipped(GameManager& gm) {
    WearSkin(gm, Wallet::Equipped(ItemKind::Skin));
    WearTrail(gm, Wallet::Equipped(ItemKind::Trail));
}

}  // namespace tints::shop
