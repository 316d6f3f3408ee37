// The desktop's frame loop (app/FrameLoop.h): steps until done, sleeping to the game's pace.
#include "app/FrameLoop.h"

#include <SDL.h>

namespace tints {
namespace {

// Sleeps until `deadline` (performance-counter ticks): mostly asleep, the last
// millisecond in short naps, so the cap holds without burning a core.
void WaitUntil(Uint64 deadline) {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    for (;;) {
        Uint64 now = SDL_GetPerformanceCounter();
        if (now >= deadline) return;
        double ms = static_cast<double>(deadline - now) * 1000.0 / static_cast<double>(freq);
        SDL_Delay(ms > 2 ? static_cast<Uint32>(ms - 1) : (ms > 0.5 ? 1 : 0));
    }
}

}  // namespace

int RunFrameLoop(std::unique_ptr<FrameDriver> driver) {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    for (;;) {
        const FrameDriver::Next step = driver->Step(-1, driver->FixedDt());
        if (step == FrameDriver::Next::Done) break;
        if (step == FrameDriver::Next::Paused) {
            // Nothing runs; look at the window ten times a second.
            SDL_WaitEventTimeout(nullptr, 100);
            next = SDL_GetPerformanceCounter();
            continue;
        }
        driver->JudgeFrameTime(driver->WorkMs());
        if (!driver->Paced()) continue;
        next += freq / static_cast<Uint64>(driver->Fps());
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next + freq / 4 < now) next = now;  // far behind (a stall): start afresh
        WaitUntil(next);
    }
    return driver->Finish();
}

void PublishFrame(const Engine&, double) {}

void ReportedSafeArea(float&, float&, float&, float&) {}

}  // namespace tints
