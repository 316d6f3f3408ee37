#include "app/HeadlessRunner.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "app/RunSession.h"
#include "platform/Engine.h"

namespace tints {

int RunHeadless(const Options& options, Engine& engine, RunSession& session, std::FILE* err) {
    using Clock = std::chrono::steady_clock;
    Clock::duration logic{};
    long frames = 0;
    while (!session.TimeUp(engine)) {
        const Clock::time_point start = Clock::now();
        session.BeforeFrame(engine, options.dt);
        engine.Frame(options.dt);
        session.AfterFrame(engine);
        logic += Clock::now() - start;
        ++frames;
        if (session.Failed()) break;
    }
    session.CloseOutputs();
    // The same measure as the window's (and the web page's window.tints), to compare targets.
    if (options.showFps && frames > 0)
        std::printf("frames: %ld, game logic per frame: %.4f ms\n", frames,
                    std::chrono::duration<double, std::milli>(logic).count() / static_cast<double>(frames));
    const std::string notes = session.EndNotes();
    if (!notes.empty()) std::fputs(notes.c_str(), err);
    if (session.Failed()) {
        std::fprintf(err, "tints: %s\n", session.Error().c_str());
        return 1;
    }
    return session.DumpMissing() ? 1 : 0;
}

}  // namespace tints
