/*
 * Steps the engine at a constant frame length until the session's time is up or it fails, then
 * flushes saves, closes outputs, prints notes and turns the outcome into an exit code. The loop's
 * cost is handed back so that one or several passes can be summed up in a line.
 */
#include "app/HeadlessRunner.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "app/RunSession.h"
#include "platform/Engine.h"
#include "platform/PreferenceStore.h"

namespace tints {

int RunHeadless(const Options& options, Engine& engine, RunSession& session, std::FILE* err, LogicTime* time) {
    using Clock = std::chrono::steady_clock;
    long frames = 0;
    const Clock::time_point start = Clock::now();
    while (!session.TimeUp(engine)) {
        session.BeforeFrame(engine, options.dt);
        engine.Frame(options.dt);
        session.AfterFrame(engine);
        ++frames;
        if (session.Failed()) break;
    }
    // The span is taken before the flush, so time spent on the disk does not count as game logic.
    if (time) *time = {frames, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
    // The saves are on disk before the run says it is done, and a failed one is in its log.
    if (engine.prefs) engine.prefs->Flush();
    session.CloseOutputs();
    const std::string notes = session.EndNotes();
    if (!notes.empty()) std::fputs(notes.c_str(), err);
    if (session.Failed()) {
        std::fprintf(err, "tints: %s\n", session.Error().c_str());
        return 1;
    }
    return session.DumpMissing() ? 1 : 0;
}

std::string LogicTimeLine(const std::vector<LogicTime>& passes) {
    auto perFrame = [](const LogicTime& p) { return p.frames > 0 ? p.ms / static_cast<double>(p.frames) : 0.0; };
    if (passes.empty()) return {};
    char line[160];
    if (passes.size() == 1) {
        std::snprintf(line, sizeof line, "frames: %ld, game logic per frame: %.6f ms\n", passes[0].frames,
                      perFrame(passes[0]));
        return line;
    }
    // Index 0 is the first pass, so the search starts at 1. A pass without frames reads as 0 ms,
    // hence the frame checks. With passes of 3, 2.5 and 2.7 ms, the 2.5 is printed as fastest and
    // the 3 as first.
    size_t best = 1;
    for (size_t i = 2; i < passes.size(); ++i)
        if (passes[i].frames > 0 && (passes[best].frames == 0 || perFrame(passes[i]) < perFrame(passes[best])))
            best = i;
    std::snprintf(line, sizeof line,
                  "frames: %ld, game logic per frame: %.6f ms (fastest of passes 2-%zu; the first took %.6f ms)\n",
                  passes[best].frames, perFrame(passes[best]), passes.size(), perFrame(passes[0]));
    return line;
}

}  // namespace tints
