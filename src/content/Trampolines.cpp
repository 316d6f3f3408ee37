// Trampoline rows (pTrampolines), named "t<rows>" or "t<rows>-<across>":
//   "t1".."t4"        rows of five pads across (-7 .. 7): any position bounces
//   "t1-2".."t4-2"    pairs of pads at the rest lanes +-7: come to rest before them
//   "t1-1".."t4-1"    one pad on the centre line: cross the centre as you reach it
// Over a void: a ledge to start from, pads 6 apart (the trampoline jump length), a
// ledge to land on. A row of N pads is 6N + 5 long, so a trampoline row that follows
// another (pulled back 5 by the track build) puts its first pad where the last jump of
// the previous row lands. A "c" in the token puts a coin over every pad (child 0 holds
// the spots, at the top of each bounce).
#include <memory>
#include <string>
#include <vector>

#include "content/Layers.h"
#include "content/RoadCatalogue.h"
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "track/Spring_Jump.h"

namespace tints::content {

namespace {

constexpr float kFirstPad = 2;
constexpr float kSpacing = 6;       // the game manager's TrampolinesSpacing
constexpr float kBounceTop = 3.25f; // height of the pair at the top of a trampoline jump

std::string RowName(int rows, int across) {
    return "t" + std::to_string(rows) + (across == 5 ? "" : "-" + std::to_string(across));
}

GameObject* Trampoline(int rows, int across, const SceneKit& kit) {
    const SceneMaterials& m = kit.mat;
    const std::string name = RowName(rows, across);
    const float length = kSpacing * static_cast<float>(rows) + 5;
    GameObject* row = Template(name);
    GameObject* spots = Node(row, "CoinSpots");  // child 0
    // The road mesh child only states the row's length (the row has no road).
    Node(row, name, {}, Vec3{1, 1, length / kPanelSpacing});

    GroundSlab(row, "Ledge", m.envir, -10, 10, 0, kFirstPad + 0.6f);
    GroundSlab(row, "Landing", m.envir, -10, 10, kSpacing * static_cast<float>(rows) + 0.5f, length);

    std::vector<float> xs;
    if (across == 1) xs = {0};
    else if (across == 2) xs = {-kLaneX, kLaneX};
    else xs = {-kLaneX, -kLaneX * 0.5f, 0, kLaneX * 0.5f, kLaneX};

    GameObject* pads = Node(row, "Pads");
    GameObject* posts = Node(row, "Posts");
    for (int r = 0; r < rows; ++r) {
        const float z = kFirstPad + kSpacing * static_cast<float>(r);
        if (across == 5) {
            // One mat under the five pads, so a landing between two pads still finds ground.
            GameObject* mat = Slab(row, "Mat", m.padRim, -9, 9, z - 1.8f, z + 1.8f, 0.06f, 0.3f);
            Solid(mat, kGroundLayer);
        }
        for (float x : xs) {
            GameObject* pad = Shape(pads, "tramp_pad", MeshKind::Cylinder, m.pad, Vec3{x, 0.25f - kPadHeight, z},
                                    Vec3{kPadDiameter, kPadHeight, kPadDiameter});
            Solid(pad, kGroundLayer);
            Shape(pad, "Rim", MeshKind::Torus, m.padRim, Vec3{0, 0.9f, 0}, Vec3{1.25f, 5, 1.25f});
            auto* sj = pad->AddComponent<Spring_Jump>();
            sj->DistThresh = 2.2f;
            pad->AddComponent<Animator>(kit.anim.pad, "idle");
            Shape(posts, "Post", MeshKind::Cylinder, m.padRim, Vec3{x, -14, z}, Vec3{0.6f, 14, 0.6f})
                ->SetLayer(kDecorLayer);
            Node(spots, "Spot", Vec3{x, kBounceTop, z + kSpacing * 0.5f});
        }
    }
    // Piece tokens on a trampoline row find a child, as on a road.
    for (const char* marker : kPieceMarkers) Node(row, marker)->SetActive(false);
    return row;
}

}  // namespace

void BuildTrampolines(GameManager& gm, const SceneKit& kit, bool onDemand) {
    struct Spec {
        int rows, across;
    };
    std::vector<Spec> specs;
    std::vector<std::string> names;
    for (int across : {5, 2, 1})
        for (int rows = 1; rows <= 4; ++rows) {
            specs.push_back({rows, across});
            names.push_back(RowName(rows, across));
        }
    auto build = [kit = std::make_shared<const SceneKit>(kit), specs](size_t k) -> GameObject* {
        return Trampoline(specs[k].rows, specs[k].across, *kit);
    };
    gm.pTrampolines.assign(specs.size(), nullptr);
    if (onDemand) {
        gm.TrampolineNames = std::move(names);
        gm.BuildTrampoline = build;
        return;
    }
    for (size_t k = 0; k < specs.size(); ++k) gm.pTrampolines[k] = build(k);
}

}  // namespace tints::content
