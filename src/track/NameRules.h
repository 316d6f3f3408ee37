// How track pieces are recognised by name, and the marks (GameObject::AddMark) the
// checks put on them. Content follows these rules; the checks of jumps, hits, coins and
// rewards read them from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tints::names {

constexpr std::string_view kObstacle = "obstacle";  // costs a life, once per position
constexpr std::string_view kRewardBlock = "fin_";   // the rest of the name is its coin count
constexpr std::string_view kCoin = "coin";
constexpr std::string_view kRewardField = "reward";  // the track child holding the blocks
constexpr std::string_view kBuggyBall = "ball";      // exact name: a stray ball, not a landing
constexpr std::string_view kBroken = "broken";       // the broken shell under a character

// The text with every occurrence of part removed.
inline std::string Without(std::string_view text, std::string_view part) {
    std::string out(text);
    if (part.empty()) return out;
    for (size_t at = out.find(part); at != std::string::npos; at = out.find(part, at)) out.erase(at, part.size());
    return out;
}

}  // namespace tints::names

namespace tints::marks {

// A coin that has been counted. The forward rays keep meeting a coin's collider for
// several steps, and a trampoline coin is listed by every coin group of its row: the
// mark makes each coin count once.
constexpr uint32_t kCoinCounted = 1u << 0;
// A coin group's parent once a group under it showed its all-coins praise.
constexpr uint32_t kCoinsCollected = 1u << 1;

}  // namespace tints::marks
