// Physics layers of the default scene. The game's rays read them through the game
// manager's masks: CollisionLayers (what the colour probe and the painters stand on)
// and ObstLayers (what the forward rays, the landing checks and the reward routine
// look for). Road surfaces, ramps and trampoline pads are ground only, so running up a
// ramp or landing on a pad never counts as touching something; obstacles, coins and
// reward blocks are sorted by their names, so they may share one mask.
#pragma once

#include "platform/Physics.h"

namespace tints::content {

constexpr int kGroundLayer = 8;    // road surfaces, ramps, trampoline pads, ledges
constexpr int kObstacleLayer = 9;  // colliders named "obstacle..."
constexpr int kCoinLayer = 10;     // colliders named "coin..."
constexpr int kRewardLayer = 11;   // reward blocks "fin_<coins>"
constexpr int kDecorLayer = 12;    // scenery: never hit by the game's rays

constexpr LayerMask kCollisionLayers = LayerBit(kGroundLayer);
constexpr LayerMask kObstLayers = LayerBit(kObstacleLayer) | LayerBit(kCoinLayer) | LayerBit(kRewardLayer);

}  // namespace tints::content
