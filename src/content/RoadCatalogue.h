// The vocabulary of the default scene's track pieces: how a road name reads, the
// obstacle and marker children every panel carries, the reward field's blocks and the
// names of trampolines, ramps and coin groups. Level texts, tests and tools read it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameObject.h"

namespace tints::content {

struct SceneMaterials;

// A road name: the kind of its first and second half ('1'..'8', 'b' bridge) and its
// length factor (0.5, 1, 1.5 of the 20-unit standard panel).
struct RoadShape {
    char first = '1', second = '1';
    float lengthScale = 1;
};
RoadShape ParseRoadName(std::string_view name);
inline bool IsRewardFieldName(std::string_view name) { return name.find("reward") != std::string_view::npos; }

// Obstacle tokens every road panel answers (inactive until the level text names them);
// the holder children are named with one trailing space, see RoadTemplates.cpp.
inline const std::vector<std::string>& ObstacleNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const char* kind : {"1", "2", "3", "m1", "m2"})
            for (const char* at : {"", "e", "l"}) n.push_back(std::string(kind) + at);
        return n;
    }();
    return names;
}
// Empty children named like the piece tokens, so "a" or "s1" finds a child and the
// track build does not warn about it.
constexpr std::array<const char*, 5> kPieceMarkers = {"a", "a2", "s1", "s2", "s3"};

// Reward field: blocks of 20 units (the final jump's gain per speed level) with coin
// counts rising along the row.
constexpr std::array<int, 10> kRewardCoins = {10, 20, 30, 40, 50, 60, 80, 100, 150, 200};
constexpr float kRewardBlockLength = 20;
constexpr float kRewardFieldLength = 260;

// One road panel template by name (RoadTemplates.cpp).
GameObject* BuildRoad(const std::string& name, const SceneMaterials& m);

}  // namespace tints::content
