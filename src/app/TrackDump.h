// The track dump (--dump-track FILE): the level as the track assembly placed it, written
// once after the first level reset, so placement can be checked from outside.
//
//   {"level": 1, "finRoadDist": 40, "finDist": 50,
//    "objects": [
//     {"name": "1(Clone)", "path": "BG_Parent/1(Clone)", "active": true,
//      "position": [0, 0, -10], "euler": [0, 0, 0], "length": 10},
//     {"name": "Spring", ..., "Jump_Pos": [12, 15.5], "InfusedJumpSpeed": 0,
//      "InfusedJumpPower": 0, "LastJump": false},
//     ...]}
//
// Objects are every object under BG_Parent, depth first in child order; "path" names
// them from BG_Parent down; "active" is the object's own flag; positions and Euler angles
// are world values. Launchers add their launch values; road panels (the clones in
// List_BgPannels) add their length, panel end minus their z.
#pragma once

#include <string>

#include "platform/Json.h"

namespace tints {

class GameManager;

void FormatTrackDump(const GameManager& gm, JsonWriter& json);
// False (and a message in error) when the file cannot be written.
bool WriteTrackDump(const GameManager& gm, const std::string& path, std::string& error);

}  // namespace tints
