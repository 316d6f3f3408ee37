// The desktop window: SDL2 + OpenGL ES 3, the mouse or touch screen as the finger.
// Compiled only in window builds (TINTS_HAS_WINDOW); its sources are Window*.cpp.
#pragma once

#include <memory>

#include "app/CommandLine.h"

namespace tints {

class Engine;

// Runs the game in a window until it is closed, --seconds pass, or the --screenshot is
// written; returns the exit code (1 when no window can be opened, with a message on
// standard error). The engine arrives with the game scene loaded and its saves attached.
//
// The run's hooks are open too: RunSession::Active() (app/RunSession.h) is the session,
// and the loop calls session->BeforeFrame(engine, dt) before and session->AfterFrame(engine)
// after each engine.Frame(dt), and stops when session->TimeUp(engine) or
// session->Failed(), so --input, --trace, --dump-track and --log behave as headless.
//
// In the browser it returns 0 as soon as the first frame is set up, and the page's
// animation frames run the rest (app/FrameLoop.h); `keepAlive` (the engine's owner) is
// held until the run is over, there as on the desktop.
int RunWindow(const Options& options, Engine& engine, std::shared_ptr<void> keepAlive = {});

// On the desktop the window is a module beside the executable (TINTS_WINDOW_MODULE), so a
// headless run never loads SDL, GL or the sound server. The module resolves the engine and
// the game in the executable that opens it; its one entry point calls RunWindow.
inline constexpr const char* kWindowModuleFile = "tints-window.so";
inline constexpr const char* kWindowModuleEntry = "tints_run_window";
using RunWindowEntry = int (*)(const Options& options, Engine& engine, std::shared_ptr<void> keepAlive);

// Opens the module and runs RunWindow from it; 1, with a message, when it cannot be opened.
int RunWindowModule(const Options& options, Engine& engine, std::shared_ptr<void> keepAlive = {});

}  // namespace tints
