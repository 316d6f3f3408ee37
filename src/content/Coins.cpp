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

void BuildCoins(GameManager& gm, const SceneKit& kit) {
    const CoinGroupMaker mk{kit};
    std::vector<Ref<GameObject>>& out = gm.pCoins;
    out.clear();

    for (int n = 1; n <= 14; ++n) {
        GameObject* g = mk.Group("c" + std::to_string(n));
        for (int i = 0; i < n; ++i) mk.Pair(g, kLaneX, RowZ(i, n, 2.5f));
        out.push_back(g);
    }
    for (int n = 1; n <= 8; ++n) {
        GameObject* g = mk.Group("cw" + std::to_string(n));
        for (int i = 0; i < n; ++i)
            for (float x = 1; x <= kLaneX; x += 2) mk.Pair(g, x, RowZ(i, n, 4));
        out.push_back(g);
    }
    for (int n = 1; n <= 8; ++n) {
        GameObject* g = mk.Group("cm" + std::to_string(n));
        for (int i = 0; i < n; ++i) mk.Coin(g, Vec3{0, kCoinY, RowZ(i, n, 2.5f)});
        out.push_back(g);
    }
    // A twist swing at the start speed covers about 6.85 units (half of 13.7 u/s x 1 s).
    constexpr float kHalfSwing = 6.85f;
    for (int n = 1; n <= 5; ++n) {
        GameObject* g = mk.Group("cz" + std::to_string(n));
        const float len = kHalfSwing * static_cast<float>(n);
        const int count = static_cast<int>(len / 1.7f) + 1;
        for (int i = 0; i < count; ++i) {
            const float z = static_cast<float>(i) * 1.7f;
            mk.Pair(g, 4.5f * std::fabs(std::sin(kPi * z / kHalfSwing)), z - len * 0.5f);
        }
        out.push_back(g);
    }
    for (int n = 1; n <= 6; ++n) {
        GameObject* g = mk.Group("cv" + std::to_string(n));
        const float len = 5.0f * static_cast<float>(n);
        const int count = n * 2 + 1;
        for (int i = 0; i < count; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(count - 1);
            mk.Pair(g, kLaneX * (1 - u), u * len - len * 0.5f);
        }
        out.push_back(g);
    }
    for (int n = 1; n <= 5; ++n) {
        GameObject* g = mk.Group("cd" + std::to_string(n));
        const float len = 6.0f * static_cast<float>(n);
        const int count = n * 2 + 3;
        for (int i = 0; i < count; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(count - 1);
            mk.Pair(g, kLaneX * std::sin(u * kPi), u * len - len * 0.5f);
        }
        out.push_back(g);
    }

    for (int n = 1; n <= 6; ++n) {
        GameObject* g = mk.Group("ch" + std::to_string(n));
        const int rows = n + 2;
        for (int i = 0; i < rows; ++i) mk.Pair(g, i % 2 == 0 ? kLaneX : 0, RowZ(i, rows, 3.4f));
        out.push_back(g);
    }

    // Element 52 (after the 52 groups above): the coin over a trampoline pad, its body
    // centred on the spot.
    GameObject* tramp = mk.Group("coin_tramp");
    mk.Coin(tramp, Vec3{0, -kCoinBodyY, 0}, false);
    out.push_back(tramp);
}

}  // namespace tints::content
