// tints: the game, in a window or headless, and the level tools.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GameSetup.h"
#include "app/HeadlessRunner.h"
#include "app/RunSession.h"
#include "app/Solver.h"
#include "app/Verify.h"
#include "platform/Engine.h"

#ifdef TINTS_HAS_WINDOW
#include "app/Window.h"
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using namespace tints;

// A headless run builds its scene and track, a few MB of small objects, right away, and
// the kernel maps each new heap page at its first touch: some 800 faults, a good part of
// a short run's start-up. The heap grows in one step instead, marked for huge pages, so
// the same memory comes in a few faults (and the frames miss the TLB less). Only a hint:
// without huge pages it is the same heap, grown early.
// Reachable, so a leak checker sees it kept, not lost; volatile, so the compiler keeps it.
void* volatile g_heldBelowHugePages = nullptr;

void GrowHeapForTheScene() {
#if defined(__GLIBC__)
    constexpr size_t kStep = size_t{8} << 20;
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    if (mallopt(M_MMAP_THRESHOLD, 2 * kStep) == 0 || mallopt(M_TOP_PAD, kStep) == 0 ||
        mallopt(M_TRIM_THRESHOLD, 4 * kStep) == 0)
        return;
    // From the heap, which grows by this and the pad; malloc writes only at the ends.
    void* probe = std::malloc(kStep);
    if (!probe) return;
    const auto start = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    // Huge pages start at a boundary, and only where no small page was touched yet: the
    // advice goes first, and the heap below the first boundary is held, untouched.
    const uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    // Only the heap just below the break: a malloc of its own (a sanitizer's) maps elsewhere.
    if (start >= end || end - start > 3 * kStep || end <= from + kHuge) return;
    madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    if (from - start > 4096) g_heldBelowHugePages = std::malloc(from - start - 64);
#endif
}

// In the window the GL driver (a software one above all) takes a few MB from the heap's
// top for each frame and gives them back at its end. At malloc's default the top beyond
// 128 KB goes back to the kernel every frame, and the next frame faults each page in
// again: about 200 faults a frame, a quarter of the main thread's time in issuing the
// scene. A top kept up to 8 MB is taken again as it is. It is no bigger at the peak:
// those pages are in use at every frame's height anyway.
void KeepTheHeapTopBetweenFrames() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

#ifdef TINTS_HAS_WINDOW
bool HasDisplay() {
#if defined(__linux__)
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    return false;
#else
    return true;
#endif
}
#endif

// Without a window the game can still run headless; say how instead of failing blindly.
bool CanOpenWindow() {
#ifdef TINTS_HAS_WINDOW
    if (HasDisplay()) return true;
    std::fputs(
        "tints: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "       Run it headless:         tints --headless ...\n"
        "       or on a virtual display: xvfb-run tints ...\n",
        stderr);
    return false;
#else
    std::fputs(
        "tints: this build has no window (it was built without SDL2 and OpenGL ES).\n"
        "       Run it headless:  tints --headless ...\n"
        "       or install the libraries (scripts/deps.sh) and rebuild; then 'xvfb-run tints' works\n"
        "       on machines without a display.\n",
        stderr);
    return false;
#endif
}

// Everything a game run holds, on the heap: in the browser main returns while the game
// goes on (app/FrameLoop.h). Members go in reverse: the engine first, then the setup
// (the scene may save while it is torn down), then the session.
struct PlayState {
    RunSession session;  // opened before the scene loads: the scene logs while it is built
    GameSetup setup;
    Engine engine;
};

// A fresh game: session open, scene loaded. Null after saying why (code = the exit code).
std::shared_ptr<PlayState> StartGame(const Options& options, bool canSave, int& code) {
    std::string error;
    auto play = std::make_shared<PlayState>();
    if (!play->session.Open(options, error)) {
        std::fprintf(stderr, "tints: %s\n", error.c_str());
        code = 2;
        return nullptr;
    }
    if (!SetUpGame(options, play->engine, play->setup, error, canSave)) {
        std::fprintf(stderr, "tints: %s\n", error.c_str());
        code = 1;
        return nullptr;
    }
    return play;
}

int Play(const Options& options) {
    if (!options.headless && !CanOpenWindow()) return 1;
    if (options.headless)
        GrowHeapForTheScene();
    else
        KeepTheHeapTopBetweenFrames();

    std::string error;
    std::string warning;
    bool canSave = true;
    if (!PrepareDataDir(options, canSave, error, warning)) {
        std::fprintf(stderr, "tints: %s\n", error.c_str());
        return 2;
    }
    if (!warning.empty()) std::fprintf(stderr, "tints: %s\n", warning.c_str());
    int code = 0;
#ifdef TINTS_HAS_WINDOW
    if (!options.headless) {
        auto play = StartGame(options, canSave, code);
        if (!play) return code;
        Engine& engine = play->engine;
#ifdef TINTS_WINDOW_MODULE
        return RunWindowModule(options, engine, std::move(play));
#else
        return RunWindow(options, engine, std::move(play));
#endif
    }
#endif
    // Each pass a new game on the same data folder, so every build replays the same passes.
    std::vector<LogicTime> times(static_cast<size_t>(options.passes));
    for (size_t pass = 0; pass < times.size(); ++pass) {
        const auto play = StartGame(options, canSave, code);
        if (!play) return code;
        code = RunHeadless(options, play->engine, play->session, stderr, &times[pass]);
        // The last game's scene runs its last hooks (they may save); its memory goes
        // back with the process.
        if (pass + 1 == times.size()) play->engine.ClearForExit();
        if (code != 0) return code;
    }
    if (options.showFps) std::fputs(LogicTimeLine(times).c_str(), stdout);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const ParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "tints: %s\nTry 'tints --help'.\n", parsed.error.c_str());
        return 2;
    }
    const Options& options = parsed.options;
    switch (options.command) {
        case Command::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case Command::Solve:
            return SolveCommand(options.commandArgs);
        case Command::Verify:
            return VerifyCommand(options.commandArgs);
        case Command::Play:
            break;
    }
    return Play(options);
}
