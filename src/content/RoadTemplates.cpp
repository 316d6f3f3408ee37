// The 50 road panel templates, in RoadNames order.
//
// A road name reads "<first half>-<second half>" (or one kind for the whole panel),
// optionally followed by ",0.5" (10 long) or ",1.5" (30 long); the standard panel is 20
// long. "b..." is a plank bridge. Kinds (what they ask of the player):
//   1  full road, 20 wide                 free
//   2  split lanes at +-7, hole |x| < 4   do not twist (the pair falls through the middle)
//   3  centre road |x| < 6                keep twisting (at rest the pair is off the road)
//   4  striped full road                  free
//   5  full road with kerbs               free
//   6  narrow lanes 5.5..8.5              do not twist, and come to rest before it
//   7  narrow centre |x| < 5.4            keep twisting, tightly
//   8  full road with a centre line       free
//   b  plank bridge on lanes 5.3..8.7     do not twist
// Where a half with a hole meets a different half, a 4-unit full-width pad gives the
// player a moment to change between twisting and resting.
//
// Every panel carries the same inactive obstacle children, switched on by name from
// the level text (positions are fractions of the panel's length):
//   "1"  centre block          hit unless the pair is apart (|x| > 4)
//   "2"  side blocks at +-8    hit unless the pair is twisting (|x| < 5)
//   "3"  gate, opening |x| < 4.8  pass only while crossing the centre
//   "m1" centre block rising from below, "m2" side blocks sliding in: as 1 and 2, but
//        they appear as the pair comes near
// each at the middle; with "e" (early) at a quarter, with "l" (late) at three quarters:
// "1e", "2l", "m1e", ... The holders' names end in a space ("1 "): the track build
// prefers that child over one named exactly like the token, and road "1" already has
// a child "1" (its road mesh). Obstacles are symmetric about the centre line, because only the
// first character's rays see them and the second mirrors the first. Every collider's
// name contains "obstacle".
// Piece tokens of the level text ("a", "a2", "s1".."s3") also look for a child of that
// name; empty markers of those names keep such rows free of warnings.
#include <cmath>
#include <iterator>
#include <string_view>

#include "content/Curves.h"
#include "content/Layers.h"
#include "content/RoadCatalogue.h"
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "track/ObstacleAnim.h"

namespace tints::content {

namespace {

struct Strip {
    float x0, x1;
};

// The ground strips of one kind of road half.
std::vector<Strip> StripsOf(char kind) {
    switch (kind) {
        case '2': return {{-10, -4}, {4, 10}};
        case '3': return {{-6, 6}};
        case '4': return {{-10, -5}, {-5, 0}, {0, 5}, {5, 10}};
        case '6': return {{-8.5f, -5.5f}, {5.5f, 8.5f}};
        case '7': return {{-5.4f, 5.4f}};
        case 'b': return {{-8.7f, -5.3f}, {5.3f, 8.7f}};
        default: return {{-10, 10}};
    }
}

bool HasHole(char kind) { return kind == '2' || kind == '3' || kind == '6' || kind == '7' || kind == 'b'; }

// One half (or the whole) of a road, z0..z1 in road-mesh units (0..kPanelSpacing).
void BuildHalf(GameObject* mesh, char kind, float z0, float z1, const SceneMaterials& m, int& n) {
    const std::vector<Strip> strips = StripsOf(kind);
    for (size_t i = 0; i < strips.size(); ++i) {
        const Strip& s = strips[i];
        // Striped road: every second strip in the kerb colour.
        const MaterialRef& mat = (kind == '4' && i % 2 == 1) ? m.edge : (kind == 'b' ? m.bridgeWood : m.envir);
        GroundSlab(mesh, "Road" + std::to_string(n++), mat, s.x0, s.x1, z0, z1);
        if (kind == 'b') continue;
        // Trims along the outer edges of each strip, and a pillar down into the haze.
        for (float x : {s.x0, s.x1}) {
            if (kind == '4' && std::fabs(x) < 9) continue;
            Slab(mesh, "Trim", m.edge, x - 0.2f, x + 0.2f, z0, z1, 0.12f, 0.5f);
        }
        const float cx = (s.x0 + s.x1) * 0.5f;
        Shape(mesh, "Pillar", MeshKind::Cylinder, m.envir, Vec3{cx, -22, (z0 + z1) * 0.5f},
              Vec3{std::fmin(2.0f, s.x1 - s.x0), 20, 1.4f})
            ->SetLayer(kDecorLayer);
    }
    if (kind == '5')
        for (float x : {-10.4f, 10.4f}) Slab(mesh, "Kerb", m.obstacleTop, x - 0.4f, x + 0.4f, z0, z1, 0.45f, 1.6f);
    if (kind == '8') Slab(mesh, "CentreLine", m.edge, -0.25f, 0.25f, z0 + 1, z1 - 1, 0.02f, 0.05f);
    if (kind == 'b') {
        // Ropes on posts beside each plank lane.
        for (float x : {-9.2f, -4.8f, 4.8f, 9.2f}) {
            Slab(mesh, "Rope", m.bridgeRope, x - 0.08f, x + 0.08f, z0, z1, 1.3f, 0.16f);
            for (float z = z0 + 1; z < z1; z += 4)
                Shape(mesh, "Post", MeshKind::Cylinder, m.bridgeWood, Vec3{x, 0.6f, z}, Vec3{0.35f, 0.7f, 0.35f});
        }
        for (float z = z0 + 0.5f; z < z1; z += 1.6f)
            for (float x : {-7.0f, 7.0f}) Slab(mesh, "Plank", m.edge, x - 1.8f, x + 1.8f, z, z + 0.5f, 0.06f, 0.1f);
    }
}

GameObject* Block(GameObject* parent, const std::string& name, const MaterialRef& body, const MaterialRef& top,
                  Vec3 centre, Vec3 size) {
    GameObject* b = Shape(parent, name, MeshKind::Box, body, centre, size);
    Solid(b, kObstacleLayer);
    // A light cap on the dark block: reads as an object, not a hole, from above.
    Shape(b, "Cap", MeshKind::Box, top, Vec3{0, 0.5f + 0.06f / size.y, 0}, Vec3{1.02f, 0.12f / size.y, 1.02f});
    return b;
}

constexpr Vec3 kCentreBlock{6, 2.4f, 2};
constexpr Vec3 kSideBlock{4, 2.4f, 2};
constexpr float kSideX = 8;
constexpr float kGateOpening = 4.8f;

GameObject* Holder(GameObject* panel, const std::string& name) {
    GameObject* h = Node(panel, name);
    h->SetActive(false);
    return h;
}

// Obstacle holders: the token's name followed by one space. A level switches on a few
// of a panel's fifteen, so a panel's clone copies a holder's blocks only when it does.
GameObject* ObstacleHolder(GameObject* panel, const std::string& token) {
    GameObject* h = Node(panel, token + " ");
    h->SetActive(false);
    h->CopyChildrenOnUse();
    return h;
}

// A block that rises or slides into place (ObstacleAnim): it starts at `from` and ends
// where its "Pos" marker is; its body (child 0) grows from a sliver as it arrives.
void Mover(GameObject* holder, const std::string& bodyName, Vec3 from, Vec3 to, Vec3 size, const SceneMaterials& m) {
    GameObject* mover = Node(holder, "mover", from);
    Block(mover, bodyName, m.obstacleMoving, m.obstacleTop, Vec3{0, size.y * 0.5f, 0}, size);  // child 0
    Node(mover, "Pos", to - from);
    auto* anim = mover->AddComponent<ObstacleAnim>();
    anim->ForwardDistanceCheck = true;
    anim->DistMoveThresh = 18;
    anim->moveSpeed = 0.8f;
    anim->scaleSpeed = 2.5f;
    anim->aMoveIntro = ObstacleSlide();
    anim->aScaleIntro = ObstacleGrow();
    anim->EndScale = size;
}

void AddObstacles(GameObject* panel, float length, const SceneMaterials& m) {
    const struct {
        const char* suffix;
        float at;
    } places[] = {{"", 0.5f}, {"e", 0.25f}, {"l", 0.75f}};
    for (const auto& p : places) {
        const float z = length * p.at;
        const std::string s = p.suffix;
        Block(ObstacleHolder(panel, "1" + s), "obstacle_block", m.obstacle, m.obstacleTop, Vec3{0, kCentreBlock.y * 0.5f, z},
              kCentreBlock);
        GameObject* sides = ObstacleHolder(panel, "2" + s);
        for (float x : {-kSideX, kSideX})
            Block(sides, "obstacle_side", m.obstacle, m.obstacleTop, Vec3{x, kSideBlock.y * 0.5f, z}, kSideBlock);
        GameObject* gate = ObstacleHolder(panel, "3" + s);
        const float w = kRoadHalfWidth - kGateOpening;
        for (float sign : {-1.0f, 1.0f})
            Block(gate, "obstacle_gate", m.obstacle, m.obstacleTop,
                  Vec3{sign * (kGateOpening + w * 0.5f), 1.6f, z}, Vec3{w, 3.2f, 1.6f});
        Mover(ObstacleHolder(panel, "m1" + s), "obstacle_rise", Vec3{0, -3.5f, z}, Vec3{0, 0, z}, kCentreBlock, m);
        GameObject* slide = ObstacleHolder(panel, "m2" + s);
        for (float sign : {-1.0f, 1.0f})
            Mover(slide, "obstacle_slide", Vec3{sign * (kSideX + 8), 0, z}, Vec3{sign * kSideX, 0, z}, kSideBlock, m);
    }
}

// A block's award written flat on its top in bar digits, so the player sees what each
// block is worth from the approach. The field's local -x runs along the track (away
// from the camera) and +z to the right, so a digit's up is -x and its right is +z.
void AwardDigits(GameObject* field, int coins, float nearX, const MaterialRef& ink) {
    // Bars of a digit: a top, b top right, c bottom right, d bottom, e bottom left,
    // f top left, g middle.
    static constexpr const char* kBars[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc",
                                              "afgcd",  "afgedc", "abc", "abcdefg", "abcdfg"};
    constexpr float kH = 7, kW = 4, kT = 0.9f, kGap = 1.4f, kLift = 0.03f;
    const std::string text = std::to_string(coins);
    const float total = static_cast<float>(text.size()) * kW + static_cast<float>(text.size() - 1) * kGap;
    const float cx = nearX - 3 - kH * 0.5f;  // centre line of the digits along x
    GameObject* label = Node(field, "Award");
    for (size_t i = 0; i < text.size(); ++i) {
        const int d = text[i] - '0';
        if (d < 0 || d > 9) continue;
        const float cz = -total * 0.5f + kW * 0.5f + static_cast<float>(i) * (kW + kGap);
        for (const char* bar = kBars[d]; *bar; ++bar) {
            float u = 0, v = 0, su = kW, sv = kT;  // digit-local: u right, v up
            switch (*bar) {
                case 'a': v = kH * 0.5f - kT * 0.5f; break;
                case 'd': v = -kH * 0.5f + kT * 0.5f; break;
                case 'g': break;
                default:
                    su = kT;
                    sv = kH * 0.5f;
                    u = (*bar == 'b' || *bar == 'c') ? kW * 0.5f - kT * 0.5f : -kW * 0.5f + kT * 0.5f;
                    v = (*bar == 'b' || *bar == 'f') ? kH * 0.25f : -kH * 0.25f;
            }
            Shape(label, "Bar", MeshKind::Box, ink, Vec3{cx - v, kLift, cz + u}, Vec3{sv, 0.05f, su});
        }
    }
}

// The reward field, laid out along its local -x: the game places it turned 90 degrees
// about y, so local -x runs along the track. Block i covers 20 units, the distance the
// final jump gains per speed level, so the block reached counts the speed levels.
GameObject* RewardField(const std::string& name, const SceneMaterials& m) {
    GameObject* field = Template(name);
    const MaterialRef ink = Material::Make("RewardAward", Color::Hex(0x23263a));
    // The road mesh child: no geometry of its own; its z scale states the field's length.
    Node(field, name, {}, Vec3{1, 1, kRewardFieldLength / kPanelSpacing});
    for (size_t i = 0; i < std::size(kRewardCoins); ++i) {
        const float z0 = kRewardBlockLength * static_cast<float>(i);
        // Blocks touch (a ray between two would find nothing and the reward routine
        // would look forever); the last one runs on, so an overlong final jump still
        // lands on a block.
        const float len = i + 1 == std::size(kRewardCoins) ? kRewardFieldLength - z0 : kRewardBlockLength;
        GameObject* block = Shape(field, "fin_" + std::to_string(kRewardCoins[i]), MeshKind::Box,
                                  i % 2 == 0 ? m.envirReward : m.rewardStripe,
                                  Vec3{-(z0 + len * 0.5f), -0.3f, 0}, Vec3{len, 0.6f, 20});
        Solid(block, kRewardLayer);
        AwardDigits(field, kRewardCoins[i], -z0, ink);
        // Piles of coins grow along the row so the player sees where the value is.
        const int piles = 1 + static_cast<int>(i) / 2;
        for (int k = 0; k < piles; ++k) {
            const float x = -(z0 + 4 + static_cast<float>(k) * 3);
            for (float side : {-1.0f, 1.0f})
                Shape(field, "Pile", MeshKind::Cylinder, m.coin, Vec3{x, 0.25f + 0.12f * static_cast<float>(i), side * 9.2f},
                      Vec3{1.6f, 0.25f + 0.12f * static_cast<float>(i), 1.6f});
        }
    }
    return field;
}

}  // namespace

GameObject* BuildRoad(const std::string& name, const SceneMaterials& m) {
    const RoadShape shape = ParseRoadName(name);
    GameObject* panel = Template(name);
    GameObject* mesh = Node(panel, name, {}, Vec3{1, 1, shape.lengthScale});
    int n = 0;
    const float mid = kPanelSpacing * 0.5f;
    if (shape.first == shape.second) {
        BuildHalf(mesh, shape.first, 0, kPanelSpacing, m, n);
    } else {
        BuildHalf(mesh, shape.first, 0, mid, m, n);
        BuildHalf(mesh, shape.second, mid, kPanelSpacing, m, n);
        if (HasHole(shape.first) || HasHole(shape.second)) {
            // The pad is 4 world units long whatever the panel's length.
            const float half = 2 / shape.lengthScale;
            GroundSlab(mesh, "Pad", m.envir, -10, 10, mid - half, mid + half);
        }
    }
    AddObstacles(panel, kPanelSpacing * shape.lengthScale, m);
    for (const char* marker : kPieceMarkers) Holder(panel, marker);
    // Holders and markers, all switched off, come after the road mesh: a clone copies
    // them when the level first names one.
    panel->CopyChildrenOnUse();
    return panel;
}

void BuildRoadTemplates(GameManager& gm, const SceneKit& kit, bool onDemand) {
    auto build = [names = gm.RoadNames, m = kit.mat](size_t k) -> GameObject* {
        return IsRewardFieldName(names[k]) ? RewardField(names[k], m) : BuildRoad(names[k], m);
    };
    gm.pBG_Pannels.assign(gm.RoadNames.size(), nullptr);
    if (onDemand) {
        gm.BuildPanel = build;
        return;
    }
    for (size_t k = 0; k < gm.RoadNames.size(); ++k) gm.pBG_Pannels[k] = build(k);
}

}  // namespace tints::content
