// Coin groups (pCoins), placed by the level text's coin tokens ("c3", "cw2,25", ...).
//
// A group is centred on its placement point. Coins come in mirrored pairs on one row
// (same z): only the first character picks coins up, and touching one coin of a row
// takes the whole row, so both characters seem to collect. Families:
//   c<n>   n rows on the rest lanes +-7, 2.5 apart                  (n = 1..14)
//   cw<n>  n walls of eight coins across the road, 4 apart          (n = 1..8)
//   cm<n>  n coins on the centre line, 2.5 apart: cross as you pass (n = 1..8)
//   cz<n>  a zigzag over n half-swings of the twist at start speed  (n = 1..5)
//   cv<n>  a funnel from the lanes into the centre, n*5 long        (n = 1..6)
//   cd<n>  a diamond out to the lanes and back, n*6 long            (n = 1..5)
//   ch<n>  n + 2 rows alternating between the lanes and the centre  (n = 1..6)
// Element 52 is the trampoline coin: one coin in a group of its own.
// Every group stays within 17 units of its centre, because a group only looks for the
// pair while the pair is less than 20 units from it.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/Layers.h"
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "track/AnimPlay_AutoDelay.h"

namespace tints::content {

namespace {

struct CoinGroupMaker {
    const SceneKit& kit;

    // One coin: the collider object (named "coin") with its animated body as child 0.
    // The collider reaches the height of the forward rays (0.25) but only 1.05 up: a
    // jump coming down meets it (and crashes, as on any object) only in its last unit
    // of height, so coins must keep 3 units away from the landing points of jumps.
    // Trampoline coins hang in the bounce path and carry no collider: their group
    // collects them by distance.
    void Coin(GameObject* group, Vec3 at, bool collider = true) const {
        GameObject* coin = Node(group, "coin", at);
        coin->SetLayer(kCoinLayer);
        if (collider) coin->AddComponent<SphereCollider>(0.55f);
        GameObject* body = Shape(coin, "coin_body", MeshKind::Coin, kit.mat.coin, Vec3{0, kCoinBodyY, 0},
                                 Vec3{1, 1, 1} * kCoinSize);
        // Only the picture reads the body's pose (pick-up goes by the collider
        // object): far coins need not spin.
        body->AddComponent<Animator>(kit.anim.coin)->culling = Animator::Culling::CullUpdateTransforms;
    }
    void Pair(GameObject* group, float x, float z) const {
        if (std::fabs(x) < 0.3f) {
            Coin(group, Vec3{0, kCoinY, z});
            return;
        }
        Coin(group, Vec3{-x, kCoinY, z});
        Coin(group, Vec3{x, kCoinY, z});
    }
    GameObject* Group(const std::string& name) const {
        GameObject* g = Template(name);
        g->AddComponent<AnimPlay_AutoDelay>();
        return g;
    }
};

// Row positions of n rows `step` apart, centred on 0.
float RowZ(int i, int n, float step) { return (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * step; }

}  // namespace

namespace {

// Each group by name: its coins, in the order the game counts them (the 52 groups, then
// element 52).
using CoinFill = void (*)(const CoinGroupMaker& mk, GameObject* g, int n);
struct CoinFamily {
    const char* prefix;
    int count;
    CoinFill fill;
};

// A twist swing at the start speed covers about 6.85 units (half of 13.7 u/s x 1 s).
constexpr float kHalfSwing = 6.85f;

constexpr CoinFamily kCoinFamilies[] = {
    {"c", 14,
     [](const CoinGroupMaker& mk, GameObject* g, int n) {
         for (int i = 0; i < n; ++i) mk.Pair(g, kLaneX, RowZ(i, n, 2.5f));
     }},
    {"cw", 8,
     [](const CoinGroupMaker& mk, GameObject* g, int n) {
         for (int i = 0; i < n; ++i)
             for (float x = 1; x <= kLaneX; x += 2) mk.Pair(g, x, RowZ(i, n, 4));
     }},
    {"cm", 8,
     [](const CoinGroupMaker& mk, GameObject* g, int n) {
         for (int i = 0; i < n; ++i) mk.Coin(g, Vec3{0, kCoinY, RowZ(i, n, 2.5f)});
     }},
    {"cz", 5,
     [](const CoinGroupMaker& mk, GameObject* g, int n) {
         const float len = kHalfSwing * static_cast<float>(n);
         const int count = static_cast<int>(len / 1.7f) + 1;
         for (int i = 0; i < count; ++i) {
             const float z = static_cast<float>(i) * 1.7f;
             mk.Pair(g, 4.5f * std::fabs(std::sin(kPi * z / kHalfSwing)), z - len * 0.5f);
         }
     }},
    {"cv", 6,
     [](const CoinGroupMaker& mk, GameObject* g, int n) {
         const float len = 5.0f * static_cast<float>(n);
         const int count = n * 2 + 1;
         for (int i = 0; i < count; ++i) {
             const float u = static_cast<float>(i) / static_cast<float>(count - 1);
             mk.Pair(g, kLaneX * (1 - u), u * len - len * 0.5f);
         }
     }},
    {"cd", 5,
     [](const CoinGroupMaker& mk, GameObject* g, int n) {
         const float len = 6.0f * static_cast<float>(n);
         const int count = n * 2 + 3;
         for (int i = 0; i < count; ++i) {
             const float u = static_cast<float>(i) / static_cast<float>(count - 1);
             mk.Pair(g, kLaneX * std::sin(u * kPi), u * len - len * 0.5f);
         }
     }},
    {"ch", 6,
     [](const CoinGroupMaker& mk, GameObject* g, int n) {
         const int rows = n + 2;
         for (int i = 0; i < rows; ++i) mk.Pair(g, i % 2 == 0 ? kLaneX : 0, RowZ(i, rows, 3.4f));
     }},
};

}  // namespace

void BuildCoins(GameManager& gm, const SceneKit& kit, bool onDemand) {
    struct Spec {
        CoinFill fill;
        int n;
    };
    std::vector<std::string> names;
    std::vector<Spec> specs;
    for (const CoinFamily& f : kCoinFamilies)
        for (int n = 1; n <= f.count; ++n) {
            names.push_back(f.prefix + std::to_string(n));
            specs.push_back({f.fill, n});
        }
    // Element 52 (after the 52 groups above): the coin over a trampoline pad, its body
    // centred on the spot.
    names.push_back("coin_tramp");
    specs.push_back({[](const CoinGroupMaker& mk, GameObject* g, int) { mk.Coin(g, Vec3{0, -kCoinBodyY, 0}, false); }, 0});

    auto build = [kit = std::make_shared<const SceneKit>(kit), names, specs](size_t k) -> GameObject* {
        const CoinGroupMaker mk{*kit};
        GameObject* g = mk.Group(names[k]);
        specs[k].fill(mk, g, specs[k].n);
        return g;
    };
    gm.pCoins.assign(names.size(), nullptr);
    if (onDemand) {
        gm.CoinNames = std::move(names);
        gm.BuildCoinGroup = build;
        return;
    }
    for (size_t k = 0; k < specs.size(); ++k) gm.pCoins[k] = build(k);
}

}  // namespace tints::content
