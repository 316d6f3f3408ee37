// tints solve: finds a finger script that completes a level with the reward landing.
//
// The game is deterministic at a fixed frame time, so a script is judged by playing
// it. The search grows the script window by window: for each window it tries a few
// finger patterns (keep the finger as it is, change it at one of a few moments, or
// tap), each followed by a short look-ahead with the finger kept or changed once
// more, and goes on with the best pattern that lived through the window (alive after
// the look-ahead, fewest lives lost, then the calmest or the furthest). When none
// lives through its window it backs up. Patterns that bring the game into a state
// another path reached at the same moment are dropped. Each round allows a number of
// states per moment, four times more each round, clean runs before runs that survive
// a hit, until a solution, the proof that none exists, or the time or run limit.
// No window is played twice: a RunChain holds the game at the end of every window on
// the search path, and each candidate of the next window goes on from a copy of it.
//
//   tints solve --level N [--levels FILE] [--after-seq FILE] --out FILE [--seconds-limit S]
//               [--max-runs N] [--workers N] [--progress]
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/LevelRun.h"

namespace tints {

struct SolveSettings {
    Options game;                // level, level text, after-sequence list, seed, frame time
    double secondsLimit = 60;    // wall-clock seconds for the whole search
    long maxRuns = 0;            // runs for the whole search (0: no bound); the same on every machine
    double window = 0.5;         // seconds of game time decided per step
    int slots = 4;               // moments per window at which the finger may change
    double lookAhead = 2.5;      // seconds played beyond a window to judge it
    double firstTouch = 0.25;    // the touch that starts the level
    double maxGameSeconds = 300; // a level that has not ended by then is not searched further
    int statesPerMoment = 8;     // states tried per moment in the first round (each round: 4 times more)
    int workers = 0;             // parallel runs (0: one per processor)
    bool progress = false;       // a line per search round, and the furthest script, on stderr
};

struct SolveReport {
    bool solved = false;
    bool exhausted = false;            // every distinct path was tried (not stopped by the time or run limit)
    bool hitsAllowed = false;          // found only by accepting survivable hits
    bool interrupted = false;          // stopped by Ctrl-C or SIGTERM
    std::vector<FingerToggle> script;  // the solution, or the furthest-reaching script
    LevelRunResult result;             // the solution's run, or the furthest failed run
    double wallSeconds = 0;
    long runs = 0;
    long steps = 0;                    // windows decided (backtracks included)
};

SolveReport SolveLevel(const SolveSettings& settings);

// The --input text of a solution, with a comment header that names the level, the
// result and how to replay it (from scriptFile).
std::string SolutionText(const SolveSettings& settings, const SolveReport& report,
                         const std::string& scriptFile = "");

// `tints solve ARGS` (ARGS after "solve"); returns the exit code: 0 solved, 1 not, 2 bad
// arguments, 130 interrupted.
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
