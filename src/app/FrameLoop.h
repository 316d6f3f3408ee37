// Who calls the window's frames. One step serves both targets; only the caller differs:
// the desktop runs a loop that sleeps to keep the game's pace (app/native/FrameLoop.cpp),
// the browser calls once per animation frame and returns to it between frames
// (app/web/FrameLoop.cpp). The build compiles exactly one of them.
#pragma once

#include <memory>

namespace tints {

class Engine;

class FrameDriver {
public:
    enum class Next { Frame, Paused, Done };
    virtual ~FrameDriver() = default;

    // One display frame: the window's events, then `gameFrames` engine frames of `dt`
    // seconds each (-1: one frame of the clock's time, capped, or of --dt in scripted
    // runs), then the picture. A frame with no game frame to show draws nothing new.
    virtual Next Step(int gameFrames, float dt) = 0;
    // The dynamic resolution, fed whatever time the caller measures (see Window.cpp).
    virtual void JudgeFrameTime(double ms) = 0;
    // The last drawn frame's work (game + drawing), in milliseconds.
    virtual double WorkMs() const = 0;
    // False: as fast as it goes (screenshot runs); true: at the game's frame rate.
    virtual bool Paced() const = 0;
    virtual int Fps() const = 0;
    // The game's fixed frame time (--dt).
    virtual float FixedDt() const = 0;
    // After the last step: reports what is left to report; the exit code.
    virtual int Finish() = 0;
};

// Desktop: runs the frames until a step says Done, and returns Finish()'s exit code.
// Web: hands the driver to the browser's animation frames and returns 0 at once; the
// driver, and what it keeps alive, lives until its run is done.
int RunFrameLoop(std::unique_ptr<FrameDriver> driver);

// Shows the frame that just ran to whoever watches the game from outside: the web page
// (window.tints, with the --trace fields and the mean game-logic time per frame);
// nothing on the desktop.
void PublishFrame(const Engine& engine, double meanLogicMs);

// The safe area (a notch, a home bar, a cut-out at the side) as the surroundings report
// it, in window points: the web page's env(safe-area-inset-*). Leaves the values (the
// --safe-area flag) as they are where nothing reports one, as on the desktop.
void ReportedSafeArea(float& top, float& bottom, float& left, float& right);

}  // namespace tints
