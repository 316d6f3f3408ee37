// Environment panels (pEnvir_Pannels): the landscape the track floats over, in the
// track's colour and fading into the level's haze below. The game turns each panel
// by a random multiple of 90 degrees about its pivot, so a panel is laid out around
// its pivot: anything that rises near the track's height keeps out of the bands along
// both local axes (and so out of the track's corridor at every turn); below the haze
// line (y < -8) anything goes. No colliders: the game's rays never see scenery.
#include <cmath>

#include "content/Layers.h"
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "platform/Random.h"

namespace tints::content {

namespace {

// Points in the four diagonal quadrants (|x|, |z| >= 24 of the pivot).
Vec3 Diagonal(Random& rng, float y) {
    const float a = rng.Range(24.0f, 70.0f), b = rng.Range(24.0f, 70.0f);
    const float sx = rng.Value() < 0.5f ? -1.0f : 1.0f, sz = rng.Value() < 0.5f ? -1.0f : 1.0f;
    return Vec3{sx * a, y, sz * b};
}

GameObject* Panel(const std::string& name) {
    GameObject* p = Template(name);
    p->SetLayer(kDecorLayer);
    return p;
}

void Decor(GameObject* o) { o->SetLayer(kDecorLayer); }

GameObject* Isles(const SceneMaterials& m) {
    GameObject* p = Panel("envir_isles");
    Random rng(11);
    for (int i = 0; i < 7; ++i) {
        const float r = rng.Range(9.0f, 18.0f);
        Vec3 at = Diagonal(rng, rng.Range(-30.0f, -14.0f));
        GameObject* isle = Shape(p, "Isle", MeshKind::Sphere, m.envir, at, Vec3{r * 2, r * 0.7f, r * 2});
        Decor(isle);
        // Crystals on top catch the light.
        for (int k = 0; k < 3; ++k) {
            const Vec3 c = at + Vec3{rng.Range(-r, r) * 0.5f, r * 0.3f, rng.Range(-r, r) * 0.5f};
            const float h = rng.Range(2.0f, 5.0f);
            Decor(Shape(p, "Crystal", MeshKind::Cone, m.crystal, c + Vec3{0, h * 0.5f, 0}, Vec3{h * 0.5f, h, h * 0.5f}));
        }
    }
    // Deep below the track: a broad shelf fading into the haze.
    for (int i = 0; i < 3; ++i)
        Decor(Shape(p, "Deep", MeshKind::Sphere, m.envir, Vec3{rng.Range(-30.0f, 30.0f), -58, rng.Range(-40.0f, 40.0f)},
                    Vec3{60, 14, 60}));
    return p;
}

GameObject* Pillars(const SceneMaterials& m) {
    GameObject* p = Panel("envir_pillars");
    Random rng(23);
    for (int i = 0; i < 9; ++i) {
        const float top = rng.Range(-16.0f, -7.0f);
        const float w = rng.Range(4.0f, 9.0f);
        const Vec3 at = Diagonal(rng, 0);
        Decor(Shape(p, "Pillar", MeshKind::Cylinder, m.envir, Vec3{at.x, top - 40, at.z}, Vec3{w, 40, w}));
        Decor(Shape(p, "Orb", MeshKind::Sphere, m.crystal, Vec3{at.x, top + w * 0.35f, at.z}, Vec3{1, 1, 1} * (w * 0.6f)));
    }
    for (int i = 0; i < 4; ++i)
        Decor(Shape(p, "Ring", MeshKind::Torus, m.envir, Vec3{rng.Range(-20.0f, 20.0f), -24, rng.Range(-45.0f, 45.0f)},
                    Vec3{40, 12, 40}));
    return p;
}

GameObject* Clouds(const SceneMaterials& m) {
    GameObject* p = Panel("envir_clouds");
    Random rng(37);
    for (int i = 0; i < 8; ++i) {
        const Vec3 at = Diagonal(rng, rng.Range(-20.0f, -9.0f));
        for (int k = 0; k < 4; ++k) {
            const float r = rng.Range(4.0f, 9.0f);
            Decor(Shape(p, "Cloud", MeshKind::Sphere, m.cloud,
                        at + Vec3{rng.Range(-8.0f, 8.0f), rng.Range(-1.5f, 1.5f), rng.Range(-6.0f, 6.0f)},
                        Vec3{r * 2, r, r * 1.6f}));
        }
    }
    for (int i = 0; i < 4; ++i)
        Decor(Shape(p, "Isle", MeshKind::Sphere, m.envir, Vec3{rng.Range(-35.0f, 35.0f), -40, rng.Range(-45.0f, 45.0f)},
                    Vec3{36, 10, 36}));
    return p;
}

}  // namespace

void BuildScenery(GameManager& gm, const SceneKit& kit) {
    gm.pEnvir_Pannels = {Isles(kit.mat), Pillars(kit.mat), Clouds(kit.mat)};
}

}  // namespace tints::content
