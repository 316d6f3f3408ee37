// The browser's frame loop (app/FrameLoop.h): the page's animation frames call Step.
//
// The display may run at 60 Hz or more, or far less when the GPU is slow; the game keeps
// its own fixed frame time. Real time since the last animation frame is added up and
// spent in whole game frames of --dt, so a finger script gives the same game as headless,
// frame for frame, however fast the browser draws. A hidden tab gets no animation frames
// at all; the time it was away is dropped, not caught up.
#include "app/FrameLoop.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "app/Trace.h"
#include "platform/Json.h"

namespace tints {
namespace {

// Longer gaps (a stall, a tab coming back) are not caught up.
constexpr double kMaxGapMs = 250;
// Game frames one animation frame may run: a slow GPU slows the game, never skips it.
constexpr int kMaxGameFramesPerStep = 4;

// Set by the page (tints_set_safe_area) at start, on resizing and on rotation.
bool g_safeAreaReported = false;
float g_safe[4] = {0, 0, 0, 0};  // top, bottom, left, right

struct WebLoop {
    std::unique_ptr<FrameDriver> driver;
    double lastMs = 0;
    double owedMs = 0;
    bool ended = false;
};

void EndRun(WebLoop& loop) {
    loop.ended = true;
    emscripten_cancel_main_loop();
    const int code = loop.driver->Finish();
    EM_ASM({ if (Module['tintsEnded']) Module['tintsEnded']($0); }, code);
    loop.driver.reset();
}

void OneAnimationFrame(void* arg) {
    WebLoop& loop = *static_cast<WebLoop*>(arg);
    if (loop.ended) return;
    const double now = emscripten_get_now();
    const double gap = loop.lastMs > 0 ? std::min(now - loop.lastMs, kMaxGapMs) : 0;
    loop.lastMs = now;
    const double dtMs = static_cast<double>(loop.driver->FixedDt()) * 1000.0;
    loop.owedMs += gap;
    int frames = static_cast<int>(std::floor(loop.owedMs / dtMs));
    if (frames > kMaxGameFramesPerStep) {
        frames = kMaxGameFramesPerStep;
        loop.owedMs = 0;
    } else {
        loop.owedMs -= frames * dtMs;
    }
    const FrameDriver::Next next = loop.driver->Step(frames, loop.driver->FixedDt());
    if (next == FrameDriver::Next::Done) {
        EndRun(loop);
        return;
    }
    if (next == FrameDriver::Next::Paused) {
        loop.owedMs = 0;
        return;
    }
    // The interval between animation frames, not the CPU's share: the GPU's work shows there.
    if (gap > 0) loop.driver->JudgeFrameTime(gap);
}

}  // namespace

int RunFrameLoop(std::unique_ptr<FrameDriver> driver) {
    // Lives as long as the page: main returns at once and the browser drives from here.
    auto* loop = new WebLoop;
    loop->driver = std::move(driver);
    EM_ASM({ if (Module['tintsStarted']) Module['tintsStarted'](); });
    emscripten_set_main_loop_arg(&OneAnimationFrame, loop, 0, false);
    return 0;
}

void PublishFrame(const Engine& engine, double meanLogicMs) {
    static JsonWriter json;  // reused: a frame allocates nothing once it has grown
    TraceWriter::FormatFrame(engine, json);
    EM_ASM({ if (Module['tintsFrame']) Module['tintsFrame'](UTF8ToString($0), $1); }, json.Text().c_str(),
           meanLogicMs);
}

void ReportedSafeArea(float& top, float& bottom, float& left, float& right) {
    if (!g_safeAreaReported) return;
    // A --safe-area given on the page's address still wins where it asks for more.
    top = std::max(top, g_safe[0]);
    bottom = std::max(bottom, g_safe[1]);
    left = std::max(left, g_safe[2]);
    right = std::max(right, g_safe[3]);
}

}  // namespace tints

// Called by the page: CSS pixels, which SDL's window points are.
extern "C" EMSCRIPTEN_KEEPALIVE void tints_set_safe_area(float top, float bottom, float left, float right) {
    const float given[4] = {top, bottom, left, right};
    for (int i = 0; i < 4; ++i) tints::g_safe[i] = std::isfinite(given[i]) && given[i] > 0 ? given[i] : 0;
    tints::g_safeAreaReported = true;
}
