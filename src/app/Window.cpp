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
#include <string>
#include <vector>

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
        std::fputs("# work_ms swap_ms draws triangles texture_uploads\n", file_);
        return true;
    }
    void Add(double workMs, double swapMs, const render::FrameCounts& c) {
        if (file_)
            std::fprintf(file_, "%.3f %.3f %d %ld %d\n", workMs, swapMs, c.draws, c.triangles, c.textureUploads);
    }
    void Note(const char* text, double ms, int count) {
        if (file_) std::fprintf(file_, "# %s: %.3f ms, %d draws\n", text, ms, count);
    }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace

int RunWindow(const Options& options, Engine& engine) {
    RunSession* session = RunSession::Active();
    const bool screenshot = !options.screenshotFile.empty();
    const bool scripted = screenshot || !options.inputFile.empty();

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
    SdlWindow w;
    std::string error;
    if (!Open(options, w, error)) {
        std::fprintf(stderr, "tints: %s\n       Try --headless, or xvfb-run -a tints ...\n", error.c_str());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);  // the loop paces itself
    render::Renderer renderer;
    if (!renderer.Init(&error)) {
        std::fprintf(stderr, "tints: the renderer cannot start: %s\n", error.c_str());
        return 1;
    }

    FrameLog frameLog;
    if (!options.frameLogFile.empty() && !frameLog.Open(options.frameLogFile, error)) {
        std::fprintf(stderr, "tints: %s\n", error.c_str());
        return 2;
    }

    WindowInput input(w.window, !screenshot);
    // Sound, unless asked for none, rendered to a file instead, or a screenshot run that
    // nobody hears.
    WindowAudio audio(AudioSystem::Current(), !options.noAudio && options.audioOutFile.empty() && !screenshot);
    FrameStats stats;
    // Keeps a slow machine at the game's pace (a picture with fewer pixels beats a
    // stuttering game). Screenshots are the same picture on every machine: full size,
    // smoothed.
    render::DynamicResolution resolution;
    long framesDrawn = 0;
    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    Uint64 next = last;
    int exitCode = 0;
    bool shotTaken = false;
    double lastGameTime = -1, stalledFor = 0;
    std::vector<uint8_t> pixels;
    render::FrameExtras extras;  // kept across frames: its text reuses its storage

    for (;;) {
        const Uint64 loopTop = SDL_GetPerformanceCounter();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(w.window, &dw, &dh);
        // The game fills the window; the UI lays itself out on it, clear of the
        // simulated notch (--safe-area, in window pixels, like the mouse).
        int ww = 1, wh = 1;
        SDL_GetWindowSize(w.window, &ww, &wh);
        const float density = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
        engine.screen.Set(dw, dh, ScreenInsets{static_cast<float>(options.safeTop) * density,
                                               static_cast<float>(options.safeBottom) * density,
                                               static_cast<float>(options.safeLeft) * density,
                                               static_cast<float>(options.safeRight) * density});
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            input.Handle(e, engine, renderer.GameViewport(), renderer.Layout());
            audio.Handle(e);
        }
        if (input.QuitRequested()) break;
        audio.Update(input.Pause().Any(), engine.time.timeScale <= 0);

        const Uint64 workStart = SDL_GetPerformanceCounter();
        const bool paused = input.Pause().Any();
        if (!paused) {
            float dt = options.dt;
            if (!scripted)
                dt = std::min(static_cast<float>(static_cast<double>(workStart - last) / static_cast<double>(freq)),
                              kMaxLiveFrameSeconds);
            if (session) session->BeforeFrame(engine, dt);
            engine.Frame(dt);
            if (session) session->AfterFrame(engine);
            input.AfterFrame(engine);
        }
        last = workStart;

        extras.paused = paused;
        extras.showInsets = options.safeTop > 0 || options.safeBottom > 0 || options.safeLeft > 0 || options.safeRight > 0;
        if (options.showFps) {
            extras.status = stats.text;
            if (renderer.SceneScale() < 1) {
                char scale[24];
                std::snprintf(scale, sizeof scale, "  %.0f%%", renderer.SceneScale() * 100);
                extras.status += scale;
            }
            if (!renderer.Smoothing()) extras.status += "  rough edges";
        }
        renderer.DrawFrame(engine, dw, dh, extras);

        bool shotNow = screenshot && engine.time.time + kScreenshotSlack >= options.screenshotAt;
        if (shotNow) {
            shotTaken = true;
            int pw = 0, ph = 0;
            if (!renderer.Capture(pixels, pw, ph) || !render::WritePng(options.screenshotFile, pw, ph, pixels, &error)) {
                std::fprintf(stderr, "tints: --screenshot: %s\n",
                             error.empty() ? "the frame could not be read back" : error.c_str());
                exitCode = 1;
            }
        }
        const Uint64 swapStart = SDL_GetPerformanceCounter();
        SDL_GL_SwapWindow(w.window);
        const Uint64 workEnd = SDL_GetPerformanceCounter();
        const auto ms = [freq](Uint64 from, Uint64 to) {
            return static_cast<double>(to - from) * 1000.0 / static_cast<double>(freq);
        };
        frameLog.Add(ms(loopTop, workEnd), ms(swapStart, workEnd), renderer.LastCounts());
        if (++framesDrawn == 1) {
            // Behind the first picture (the level's intro), before play can start.
            const Uint64 warmStart = SDL_GetPerformanceCounter();
            const int draws = renderer.WarmUp(engine);
            frameLog.Note("warm-up after the first frame", ms(warmStart, SDL_GetPerformanceCounter()), draws);
        }
        const int fps = options.fps > 0 ? options.fps : engine.time.targetFrameRate > 0 ? engine.time.targetFrameRate : 60;
        if (!paused) {
            const double workMs = ms(workStart, workEnd);
            stats.Add(workMs, workEnd, freq);
            if (!screenshot) {
                resolution.Add(workMs, 1000.0 / fps);
                renderer.SetSceneScale(resolution.Scale());
                renderer.SetSmoothing(resolution.Smooth());
            }
        }

        if (shotNow) break;
        if (screenshot) {
            stalledFor = engine.time.time > lastGameTime ? 0 : stalledFor + options.dt;
            lastGameTime = engine.time.time;
            if (stalledFor >= kMaxStalledSeconds) {
                std::fprintf(stderr,
                             "tints: --screenshot: the game stayed paused at game time %g s (a tutorial prompt waits "
                             "for the finger); add a 'down' or 'up' line to the --input script\n",
                             engine.time.time);
                exitCode = 1;
                break;
            }
        }
        if (session && (session->TimeUp(engine) || session->Failed())) break;

        if (paused) {
            // Nothing runs; look at the window ten times a second.
            SDL_WaitEventTimeout(nullptr, 100);
            next = SDL_GetPerformanceCounter();
            continue;
        }
        // Screenshot runs go as fast as they can; everything else keeps the game's pace.
        if (!screenshot) {
            next += freq / static_cast<Uint64>(fps);
            Uint64 now = SDL_GetPerformanceCounter();
            if (next + freq / 4 < now) next = now;  // far behind (a stall): start afresh
            WaitUntil(next);
        }
    }

    if (screenshot && !shotTaken && exitCode == 0) {
        std::fprintf(stderr, "tints: --screenshot: the run ended before game time %g s; no picture was taken\n",
                     options.screenshotAt);
        exitCode = 1;
    }
    if (session) {
        session->CloseOutputs();
        const std::string notes = session->EndNotes();
        if (!notes.empty()) std::fputs(notes.c_str(), stderr);
        if (session->Failed()) {
            std::fprintf(stderr, "tints: %s\n", session->Error().c_str());
            exitCode = 1;
        }
    }
    if (options.showFps && stats.totalFrames > 0)
        std::printf("frames: %ld, average work per frame (game + drawing): %.2f ms\n", stats.totalFrames,
                    stats.totalMs / static_cast<double>(stats.totalFrames));
    if (renderer.ErrorCount() > 0) Log::Warning("GL errors this run: " + Num(renderer.ErrorCount()));
    return exitCode;
}

}  // namespace tints
