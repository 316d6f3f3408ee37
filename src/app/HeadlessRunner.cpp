#include "app/HeadlessRunner.h"

#include <string>

#include "app/RunSession.h"
#include "platform/Engine.h"

namespace tints {

int RunHeadless(const Options& options, Engine& engine, RunSession& session, std::FILE* err) {
    while (!session.TimeUp(engine)) {
        session.BeforeFrame(engine, options.dt);
        engine.Frame(options.dt);
        session.AfterFrame(engine);
        if (session.Failed()) break;
    }
    session.CloseOutputs();
    const std::string notes = session.EndNotes();
    if (!notes.empty()) std::fputs(notes.c_str(), err);
    if (session.Failed()) {
        std::fprintf(err, "tints: %s\n", session.Error().c_str());
        return 1;
    }
    return session.DumpMissing() ? 1 : 0;
}

}  // namespace tints
