// tints solve: finds a finger script that completes a level with the reward landing.
//
// The game is deterministic at a fixed frame time, so a script is judged by playing
// it from the start (RunPool plays many at once). The search grows the script window
// by window: for each window it tries a few finger patterns (keep the finger as it is,
// change it at one of a few moments, or tap), each followed by a short look-ahead with
// the finger kept or changed once more, and goes on with the pattern that lives
// longest. When no pattern lives through its window it backtracks. Patterns that bring
// the game into a state already reached at the same moment by another path are
// dropped, so a level that cannot be won ends the search instead of trying forever.
//
//   tints solve --level N [--levels FILE] [--after-seq FILE] --out FILE [--seconds-limit S]
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/LevelRun.h"

namespace tints {

struct SolveSettings {
    Options game;                // level, level text, after-sequence list, seed, frame time
    double secondsLimit = 120;   // wall-clock seconds for the whole search
    double window = 0.5;         // seconds of game time decided per step
    int slots = 4;               // moments per window at which the finger may change
    double lookAhead = 2.5;      // seconds played beyond a window to judge it
    double firstTouch = 0.25;    // the touch that starts the level
    double maxGameSeconds = 300; // a level that has not ended by then is not searched further
    int statesPerMoment = 8;     // states tried per moment in the first round (each round: 4 times more)
    int workers = 0;             // parallel runs (0: one per processor)
    bool progress = false;       // a line per backtrack and a summary on stderr
};

struct SolveReport {
    bool solved = false;
    bool exhausted = false;            // every distinct path was tried (not stopped by the time limit)
    bool hitsAllowed = false;          // found only by accepting survivable hits
    std::vector<FingerToggle> script;  // the solution, or the furthest-reaching script
    LevelRunResult result;             // the solution's run, or the furthest failed run
    double wallSeconds = 0;
    long runs = 0;
    long steps = 0;                    // windows decided (backtracks included)
};

SolveReport SolveLevel(const SolveSettings& settings);

// The --input text of a solution, with a comment header that names the level and the result.
std::string SolutionText(const SolveSettings& settings, const SolveReport& report);

// `tints solve ARGS` (ARGS after "solve"); returns the exit code: 0 solved, 1 not, 2 bad arguments.
int SolveCommand(const std::vector<std::string>& args);

// Shared by solve and verify: splits the level-tool flags of args off into own (those
// in `ownFlags` take a value, those in `ownSwitches` none and get the value "1") and
// parses the game flags that remain (only --level, --levels, --after-seq, --seed and
// --dt) into options, headless and without ads. False with a message for a bad or
// unknown argument or a level file that cannot be read.
bool ParseToolArgs(const std::vector<std::string>& args, const std::vector<std::string>& ownFlags,
                   const std::vector<std::string>& ownSwitches, std::vector<std::pair<std::string, std::string>>& own,
                   Options& options, std::string& error);

}  // namespace tints
