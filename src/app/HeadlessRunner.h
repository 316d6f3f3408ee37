// The headless run: frames of a fixed length (--dt) with no window and no GL, until the
// game time reaches the limit (--seconds, default 60 s). Same flags, same bytes: the
// frame time never depends on the clock on the wall.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace tints {

class Engine;
class RunSession;

// What one headless pass spent on the game's logic: the frame loop as one span, so a
// coarse clock (a browser's) still measures it well.
struct LogicTime {
    long frames = 0;
    double ms = 0;
};

// The scene is loaded and the session open. Returns the exit code: 0 when the run
// reached its limit, 1 when it could not go on (messages go to err). The loop's time
// goes to *time when given.
int RunHeadless(const Options& options, Engine& engine, RunSession& session, std::FILE* err = stderr,
                LogicTime* time = nullptr);

// The --show-fps line of a headless run, "frames: N, game logic per frame: X ms" (the web
// page and the browser test read it). Over several passes (--passes) the first is left out:
// it pays for cold caches and, in a browser, for the code not yet optimised; of the rest
// the fastest counts, since a busy machine only ever adds time.
std::string LogicTimeLine(const std::vector<LogicTime>& passes);

}  // namespace tints
