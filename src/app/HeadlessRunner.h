// The headless run: frames of a fixed length (--dt) with no window and no GL, until the
// game time reaches the limit (--seconds, default 60 s). Same flags, same bytes: the
// frame time never depends on the clock on the wall.
#pragma once

#include <cstdio>

#include "app/CommandLine.h"

namespace tints {

class Engine;
class RunSession;

// The scene is loaded and the session open. Returns the exit code: 0 when the run
// reached its limit, 1 when it could not go on (messages go to err).
int RunHeadless(const Options& options, Engine& engine, RunSession& session, std::FILE* err = stderr);

}  // namespace tints
