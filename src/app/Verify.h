// tints verify: replays the stored solution of every level and checks that each one
// still ends with the reward landing and the save of the next level.
//
//   tints verify [--levels FILE] [--after-seq FILE] [--solutions DIR] [--level N]
//
// The solution of level N is DIR/level_NN.txt (two digits at least), a finger script
// in the --input format. DIR defaults to the solutions folder beside the level text
// in assets/. Every level of the level text must have one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/LevelRun.h"

namespace tints {

// The number of levels a level text holds: half its "#" blocks.
int LevelCount(const std::string& levelText);

// DIR/level_NN.txt.
std::filesystem::path SolutionPath(const std::filesystem::path& dir, int level);

struct VerifyOutcome {
    int level = 0;
    bool passed = false;
    std::string detail;  // what the run did, or why it could not be played
};

// Replays levels first..last (1-based) of the game the options describe, with the
// solutions in dir; one outcome per level.
std::vector<VerifyOutcome> VerifyLevels(const Options& game, const std::filesystem::path& dir, int first, int last,
                                        int workers = 0);

// `tints verify ARGS`; returns the exit code: 0 all passed, 1 some failed, 2 bad arguments.
int VerifyCommand(const std::vector<std::string>& args);

}  // namespace tints
