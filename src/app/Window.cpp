// The desktop game: an SDL2 window with an OpenGL ES 3.0 context, the engine's
// frames paced at the game's frame rate, and the renderer drawing each one.
//
// Frame time. A person playing gets the clock's frame time (capped at 0.1 s, so a
// stall never throws the game forward). A scripted run (--input, --screenshot)
// gets the fixed --dt, exactly as headless, so the same script gives the same
// game whether or not a window shows it; drawing only reads the scene.
#include "app/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/FrameLoop.h"
#include "app/RunSession.h"
#include "app/WindowAudio.h"
#include "app/WindowInput.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "render/DynamicResolution.h"
#include "render/Png.h"
#include "render/Renderer.h"

namespace tints {
namespace {

constexpr float kMaxLiveFrameSeconds = 0.1f;
constexpr double kScreenshotSlack = 1e-6;
// A screenshot run whose game stands still this long (frame time) never reaches its
// moment: a tutorial prompt waits for a finger the script does not give.
constexpr double kMaxStalledSeconds = 60;
// Warm-up time after which a frame starts no further warm-up draw. A software driver
// compiles for 30 ms and more at a new combination, as much as a frame can take on
// top of its own work, so such a frame makes one; the draws that compile nothing
// (a tenth of a millisecond) go on together.
constexpr double kWarmUpMsPerFrame = 4;
// A browser shows a frame's picture only once its step returns, so there the first
// picture cannot wait for the warm-up and it goes on behind the intro, a few draws a
// frame. A desktop window is still opening at its first frame: the whole warm-up goes
// there, as a load, and no frame the player watches stalls on a compile.
#ifdef __EMSCRIPTEN__
constexpr bool kWarmUpBeforeFirstPicture = false;
#else
constexpr bool kWarmUpBeforeFirstPicture = true;
#endif
constexpr double kWholeWarmUpMs = 1e9;
// Frames timed at each of two scales after that warm-up, at most, to start play at the
// scale the device can keep; the fastest of each counts (a busy moment only slows a
// frame, so it never starts a device lower than it needs).
constexpr int kTimedFramesPerScale = 2;

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~SdlWindow() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

void SetContextAttributes() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The scene has its own depth and stencil (render/Antialias.h); these serve the
    // fallback that draws straight into the window.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

bool Open(const Options& options, SdlWindow& w, std::string& error) {
    SetContextAttributes();
    w.window = SDL_CreateWindow("Tints", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.windowWidth,
                                options.windowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    w.context = SDL_GL_CreateContext(w.window);
    if (!w.context) {
        error = std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Frame rate and the time a frame's work took (game and drawing), for --show-fps.
struct FrameStats {
    Uint64 windowStart = 0;
    int frames = 0;
    double workMs = 0;
    char text[64] = "";
    double totalMs = 0;
    long totalFrames = 0;

    void Add(double ms, Uint64 now, Uint64 freq) {
        ++frames;
        workMs += ms;
        totalMs += ms;
        ++totalFrames;
        if (!windowStart) windowStart = now;
        double span = static_cast<double>(now - windowStart) / static_cast<double>(freq);
        if (span >= 0.5) {
            std::snprintf(text, sizeof text, "%.0f fps  %.1f ms", frames / span, workMs / frames);
            windowStart = now;
            frames = 0;
            workMs = 0;
        }
    }
};

// --frame-log: one line per drawn frame, written through stdio's buffer so the frame
// itself allocates nothing. Work runs from the top of the loop (events included) to
// the return of the swap; swap is the swap alone (where a GPU, or llvmpipe, makes the
// frame wait for the picture).
class FrameLog {
public:
    ~FrameLog() {
        if (file_) std::fclose(file_);
    }
    bool Open(const std::string& path, std::string& error) {
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            error = "--frame-log: cannot create '" + path + "': " + std::strerror(errno);
            return false;
        }
        std::fputs("# work_ms swap_ms draws triangles texture_uploads scene_scale smoothed stalled_draws scene_ms out_ms ui_ms\n",
                   file_);
        return true;
    }
    void Add(double workMs, double swapMs, const render::FrameCounts& c, float sceneScale, bool smoothed) {
        if (file_)
            std::fprintf(file_, "%.3f %.3f %d %ld %d %.2f %d %d %.3f %.3f %.3f\n", workMs, swapMs, c.draws, c.triangles,
                         c.textureUploads, sceneScale, smoothed ? 1 : 0, c.stalledDraws, c.sceneMs, c.outMs, c.uiMs);
    }
    void Line(const char* text) {
        if (file_) std::fputs(text, file_);
    }
    void Note(const char* text, double ms, int count) {
        if (file_) std::fprintf(file_, "# %s: %.3f ms, %d draws\n", text, ms, count);
    }

private:
    std::FILE* file_ = nullptr;
};

class WindowGame final : public FrameDriver {
public:
    WindowGame(const Options& options, Engine& engine, std::shared_ptr<void> keepAlive)
        : options_(options),
          engine_(engine),
          keepAlive_(std::move(keepAlive)),
          session_(RunSession::Active()),
          screenshot_(!options.screenshotFile.empty()),
          scripted_(screenshot_ || !options.inputFile.empty()) {}

    // Opens the window, the context, the renderer and the frame log: 0, or the exit code
    // (with a message on standard error) when one of them cannot be had.
    int Open() {
        // Touch and mouse each speak for themselves: no mouse events made up from touches.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr,
                         "tints: cannot open a window (%s).\n"
                         "       Run it headless:         tints --headless ...\n"
                         "       or on a virtual display: xvfb-run -a tints ...\n",
                         SDL_GetError());
            SDL_Quit();
            return 1;
        }
        // With no display to reach, SDL falls back to drawing nowhere; that is only wanted
        // when asked for by name (SDL_VIDEODRIVER=offscreen for a screenshot without X).
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            !(asked && *asked)) {
            std::fprintf(stderr,
                         "tints: no display to open the window on (DISPLAY=%s cannot be reached).\n"
                         "       Run it headless:         tints --headless ...\n"
                         "       or on a virtual display: xvfb-run -a tints ...\n",
                         SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "");
            SDL_Quit();
            return 1;
        }
        w_ = std::make_unique<SdlWindow>();
        std::string error;
        if (!tints::Open(options_, *w_, error)) {
            std::fprintf(stderr, "tints: %s\n       Try --headless, or xvfb-run -a tints ...\n", error.c_str());
            return 1;
        }
        SDL_GL_SetSwapInterval(0);  // the loop paces itself
        renderer_ = std::make_unique<render::Renderer>();
        if (!renderer_->Init(&error)) {
            std::fprintf(stderr, "tints: the renderer cannot start: %s\n", error.c_str());
            return 1;
        }
        if (!options_.frameLogFile.empty() && !frameLog_.Open(options_.frameLogFile, error)) {
            std::fprintf(stderr, "tints: %s\n", error.c_str());
            return 2;
        }
        input_ = std::make_unique<WindowInput>(w_->window, !screenshot_);
        // Sound, unless asked for none, rendered to a file instead, or a screenshot run that
        // nobody hears.
        audio_ = std::make_unique<WindowAudio>(
            AudioSystem::Current(), !options_.noAudio && options_.audioOutFile.empty() && !screenshot_);
        freq_ = SDL_GetPerformanceFrequency();
        last_ = SDL_GetPerformanceCounter();
        return 0;
    }

    Next Step(int gameFrames, float dt) override {
        const Uint64 loopTop = SDL_GetPerformanceCounter();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(w_->window, &dw, &dh);
        // The game fills the window; the UI lays itself out on it, clear of the notch
        // (--safe-area, or what the web page reports, in window points like the mouse).
        int ww = 1, wh = 1;
        SDL_GetWindowSize(w_->window, &ww, &wh);
        const float density = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
        float top = static_cast<float>(options_.safeTop), bottom = static_cast<float>(options_.safeBottom);
        float left = static_cast<float>(options_.safeLeft), right = static_cast<float>(options_.safeRight);
        ReportedSafeArea(top, bottom, left, right);
        engine_.screen.Set(dw, dh, ScreenInsets{top * density, bottom * density, left * density, right * density});
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            input_->Handle(e, engine_, renderer_->GameViewport(), renderer_->Layout());
            audio_->Handle(e);
        }
        if (input_->QuitRequested()) return Next::Done;
        // Not with the warm-up behind the first picture: one stall at a time.
        if (framesDrawn_ > 1) audio_->AfterFirstPictures();
        audio_->Update(input_->Pause().Any(), engine_.time.timeScale <= 0);

        const Uint64 workStart = SDL_GetPerformanceCounter();
        const bool paused = input_->Pause().Any();
        if (!paused) {
            if (gameFrames < 0) {
                // The desktop's live play: the clock's frame time.
                gameFrames = 1;
                dt = options_.dt;
                if (!scripted_)
                    dt = std::min(static_cast<float>(static_cast<double>(workStart - last_) /
                                                     static_cast<double>(freq_)),
                                  kMaxLiveFrameSeconds);
            }
            for (int i = 0; i < gameFrames; ++i) {
                const Uint64 logicStart = SDL_GetPerformanceCounter();
                if (session_) session_->BeforeFrame(engine_, dt);
                engine_.Frame(dt);
                if (session_) session_->AfterFrame(engine_);
                input_->AfterFrame(engine_);
                const double logicMs = static_cast<double>(SDL_GetPerformanceCounter() - logicStart) * 1000.0 /
                                       static_cast<double>(freq_);
                logicTotalMs_ += logicMs;
                ++logicFrames_;
                PublishFrame(engine_, logicTotalMs_ / static_cast<double>(logicFrames_));
                if (Ended()) break;
            }
        }
        last_ = workStart;
        // A display frame with no game frame shows what the last one drew.
        if (gameFrames == 0 && !paused && !wasPaused_) return Next::Frame;
        wasPaused_ = paused;

        extras_.paused = paused;
        extras_.showInsets =
            options_.safeTop > 0 || options_.safeBottom > 0 || options_.safeLeft > 0 || options_.safeRight > 0;
        if (options_.showFps) {
            extras_.status = stats_.text;
            if (renderer_->SceneScale() < 1) {
                char scale[24];
                std::snprintf(scale, sizeof scale, "  %.0f%%", renderer_->SceneScale() * 100);
                extras_.status += scale;
            }
            if (!renderer_->Smoothing()) extras_.status += "  rough edges";
        }
        if (kWarmUpBeforeFirstPicture && framesDrawn_ == 0 && !renderer_->Warm()) {
            const Uint64 warmStart = SDL_GetPerformanceCounter();
            renderer_->SizeTo(dw, dh);
            if (renderer_->WarmUp(engine_, kWholeWarmUpMs)) {
                const double warmMs = static_cast<double>(SDL_GetPerformanceCounter() - warmStart) * 1000.0 /
                                      static_cast<double>(freq_);
                frameLog_.Note("warm-up in the first frame", warmMs, renderer_->WarmDraws());
                if (!screenshot_) StartAtTheScaleThatFits(dw, dh, MsBetween(workStart, SDL_GetPerformanceCounter()) - warmMs);
            }
        }
        if (framesDrawn_ >= 1 && !renderer_->Warm()) {
            // Behind the first pictures (the level's intro), a few draws a frame, before
            // play can start or while it does.
            const Uint64 warmStart = SDL_GetPerformanceCounter();
            const bool warm = renderer_->WarmUp(engine_, kWarmUpMsPerFrame);
            warmMs_ += static_cast<double>(SDL_GetPerformanceCounter() - warmStart) * 1000.0 / static_cast<double>(freq_);
            ++warmFrames_;
            if (warm) {
                char text[64];
                std::snprintf(text, sizeof text, "warm-up over %d frames after the first", warmFrames_);
                frameLog_.Note(text, warmMs_, renderer_->WarmDraws());
            }
        }
        renderer_->DrawFrame(engine_, dw, dh, extras_);

        const bool shotNow = screenshot_ && engine_.time.time + kScreenshotSlack >= options_.screenshotAt;
        if (shotNow) {
            shotTaken_ = true;
            int pw = 0, ph = 0;
            std::string error;
            if (!renderer_->Capture(pixels_, pw, ph) ||
                !render::WritePng(options_.screenshotFile, pw, ph, pixels_, &error)) {
                std::fprintf(stderr, "tints: --screenshot: %s\n",
                             error.empty() ? "the frame could not be read back" : error.c_str());
                exitCode_ = 1;
            }
        }
        const Uint64 swapStart = SDL_GetPerformanceCounter();
        SDL_GL_SwapWindow(w_->window);
        const Uint64 workEnd = SDL_GetPerformanceCounter();
        frameLog_.Add(MsBetween(loopTop, workEnd), MsBetween(swapStart, workEnd), renderer_->LastCounts(), renderer_->SceneScale(),
                      renderer_->Smoothing());
        ++framesDrawn_;
        if (!paused) {
            workMs_ = MsBetween(workStart, workEnd);
            stats_.Add(workMs_, workEnd, freq_);
        }

        if (shotNow) return Next::Done;
        if (screenshot_) {
            stalledFor_ = engine_.time.time > lastGameTime_ ? 0 : stalledFor_ + options_.dt;
            lastGameTime_ = engine_.time.time;
            if (stalledFor_ >= kMaxStalledSeconds) {
                std::fprintf(stderr,
                             "tints: --screenshot: the game stayed paused at game time %g s (a tutorial prompt "
                             "waits for the finger); add a 'down' or 'up' line to the --input script\n",
                             engine_.time.time);
                exitCode_ = 1;
                return Next::Done;
            }
        }
        if (Ended()) return Next::Done;
        return paused ? Next::Paused : Next::Frame;
    }

    // Keeps a slow machine at the game's pace (a picture with fewer pixels beats a
    // stuttering game). Screenshots are the same picture on every machine: full size,
    // smoothed.
    void JudgeFrameTime(double ms) override {
        // A warm-up frame's cost says nothing about the frames of play.
        if (screenshot_ || input_->Pause().Any() || !renderer_->Warm()) return;
        resolution_.Add(ms, 1000.0 / Fps());
        renderer_->SetSceneScale(resolution_.Scale());
        renderer_->SetSmoothing(resolution_.Smooth());
    }

    double WorkMs() const override { return workMs_; }
    bool Paced() const override { return !screenshot_; }
    int Fps() const override {
        return options_.fps > 0 ? options_.fps : engine_.time.targetFrameRate > 0 ? engine_.time.targetFrameRate : 60;
    }
    float FixedDt() const override { return options_.dt; }

    int Finish() override {
        if (screenshot_ && !shotTaken_ && exitCode_ == 0) {
            std::fprintf(stderr, "tints: --screenshot: the run ended before game time %g s; no picture was taken\n",
                         options_.screenshotAt);
            exitCode_ = 1;
        }
        if (session_) {
            session_->CloseOutputs();
            const std::string notes = session_->EndNotes();
            if (!notes.empty()) std::fputs(notes.c_str(), stderr);
            if (session_->Failed()) {
                std::fprintf(stderr, "tints: %s\n", session_->Error().c_str());
                exitCode_ = 1;
            }
        }
        if (options_.showFps && stats_.totalFrames > 0)
            std::printf("frames: %ld, average work per frame (game + drawing): %.2f ms\n", stats_.totalFrames,
                        stats_.totalMs / static_cast<double>(stats_.totalFrames));
        if (renderer_ && renderer_->ErrorCount() > 0) Log::Warning("GL errors this run: " + Num(renderer_->ErrorCount()));
        return exitCode_;
    }

private:
    double MsBetween(Uint64 from, Uint64 to) const {
        return static_cast<double>(to - from) * 1000.0 / static_cast<double>(freq_);
    }

    // Learning the scale in play meant a slow device's first second or two of a level
    // were frames at full size, then at each step on the way down: the stutter a player
    // on a weak phone meets first. The window is still opening here, so a few frames
    // of the level's first picture, shown as they are drawn, time the device at full
    // size and at the floor, and play starts at the scale they say fits. A fast device
    // starts at full size as before; play still moves the scale either way.
    void StartAtTheScaleThatFits(int dw, int dh, double beforeDrawMs) {
        const double line = render::DynamicResolution::kHighShare * 1000.0 / Fps();
        const auto timed = [&](float scale) {
            renderer_->SetSceneScale(scale);
            const Uint64 start = SDL_GetPerformanceCounter();
            renderer_->DrawFrame(engine_, dw, dh, extras_);
            SDL_GL_SwapWindow(w_->window);
            return beforeDrawMs + MsBetween(start, SDL_GetPerformanceCounter());
        };
        // A device whose full size fits learns no more: it costs a fast one a frame.
        const float floor = render::DynamicResolution::kSteps.back();
        double full = 1e9, floored = 1e9;
        for (int i = 0; i < kTimedFramesPerScale && full > line; ++i) full = std::min(full, timed(1.0f));
        if (full > line)
            for (int i = 0; i < kTimedFramesPerScale; ++i) floored = std::min(floored, timed(floor));
        else
            floored = full;
        resolution_.Start(full, floored, 1000.0 / Fps());
        renderer_->SetSceneScale(resolution_.Scale());
        renderer_->SetSmoothing(resolution_.Smooth());
        char text[128];
        if (full > line)
            std::snprintf(text, sizeof text, "# timed before play: %.3f ms at full size, %.3f ms at %.2f; play starts at %.2f\n",
                          full, floored, static_cast<double>(floor), static_cast<double>(resolution_.Scale()));
        else  // nothing was drawn at the floor
            std::snprintf(text, sizeof text, "# timed before play: %.3f ms at full size; play starts at %.2f\n", full,
                          static_cast<double>(resolution_.Scale()));
        frameLog_.Line(text);
    }

    bool Ended() const { return session_ && (session_->TimeUp(engine_) || session_->Failed()); }

    Options options_;
    Engine& engine_;
    std::shared_ptr<void> keepAlive_;
    RunSession* session_;
    const bool screenshot_;
    const bool scripted_;
    // Declared before the renderer and input so that they go first and the GL context last.
    std::unique_ptr<SdlWindow> w_;
    std::unique_ptr<render::Renderer> renderer_;
    std::unique_ptr<WindowInput> input_;
    std::unique_ptr<WindowAudio> audio_;
    FrameStats stats_;
    render::DynamicResolution resolution_;
    FrameLog frameLog_;
    long framesDrawn_ = 0;
    double warmMs_ = 0;
    int warmFrames_ = 0;
    Uint64 freq_ = 1;
    Uint64 last_ = 0;
    int exitCode_ = 0;
    bool shotTaken_ = false;
    bool wasPaused_ = false;
    double lastGameTime_ = -1, stalledFor_ = 0;
    double workMs_ = 0;
    double logicTotalMs_ = 0;
    long logicFrames_ = 0;
    std::vector<uint8_t> pixels_;
    render::FrameExtras extras_;  // kept across frames: its text reuses its storage
};

}  // namespace

int RunWindow(const Options& options, Engine& engine, std::shared_ptr<void> keepAlive) {
    auto game = std::make_unique<WindowGame>(options, engine, std::move(keepAlive));
    if (const int code = game->Open(); code != 0) return code;
    return RunFrameLoop(std::move(game));
}

}  // namespace tints

#ifdef TINTS_WINDOW_MODULE
// What the executable looks up in the module (app/native/WindowModule.cpp).
extern "C" __attribute__((visibility("default"))) int tints_run_window(const tints::Options& options,
                                                                       tints::Engine& engine,
                                                                       std::shared_ptr<void> keepAlive) {
    static_assert(std::is_same_v<decltype(&tints_run_window), tints::RunWindowEntry>);
    return tints::RunWindow(options, engine, std::move(keepAlive));
}
#endif
