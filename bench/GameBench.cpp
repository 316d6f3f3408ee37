// The game as the headless run plays it: a running frame of level 30 by its stored
// solution, a level reset of level 30 and of a 2,000-row level, and the heap
// allocations a running frame makes (counters allocs_per_frame and allocs_max_frame,
// the most in any one frame; the goal is 0 for both, coins, hits, arches, jumps,
// trampolines and landings included), with those of the end screen apart.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GameSetup.h"
#include "app/RunSession.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"

// ---------------------------------------------------------------- allocation counter

namespace {
std::atomic<long long> g_allocations{0};
}

// g++ sees the malloc behind these and the free behind the deletes as a mismatch once
// it inlines both; they are the matching pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t al = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace tints;

std::filesystem::path SourceDir() {
    // The bench runs from its build folder inside the tree or beside it.
    for (std::filesystem::path p = std::filesystem::current_path(); !p.empty(); p = p.parent_path()) {
        if (std::filesystem::exists(p / "assets" / "solutions" / "level_30.txt")) return p;
        if (p == p.parent_path()) break;
    }
    if (const char* env = std::getenv("TINTS_SOURCE_DIR")) return env;
    return TINTS_SOURCE_DIR;
}

std::filesystem::path TempDir() {
    static std::filesystem::path dir = [] {
        std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("tints-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// A level of `rows` rows drawn in turn from level 30's roads, coins, arches and
// half-length panels, with no obstacles, gaps or centre-only roads, so an idle finger
// rides it to the end. It is level 3 of its text: levels 1 and 2 show tutorial prompts
// that stop the game until the finger does what they ask.
std::string BigLevelFile(int rows) {
    const char* kinds[] = {"r1", "r1;cm4", "r1;a", "r1,0.5", "r4;cm4", "r1;a2", "r2", "r1;c6"};
    std::string text = "First\n#\nr1/f1\n#\nSecond\n#\nr1/f1\n#\nBench level\n#\n";
    for (int i = 0; i < rows; ++i) text += std::string(kinds[i % 8]) + "/\n";
    text += "f1\n#\n";
    std::filesystem::path file = TempDir() / ("level_" + std::to_string(rows) + ".txt");
    std::ofstream(file) << text;
    return file.string();
}

// One headless run as `tints --headless` makes it, frame by frame.
struct GameRun {
    RunSession session;
    std::unique_ptr<GameSetup> setup;
    std::unique_ptr<Engine> engine;
    Options options;
    std::string error;

    explicit GameRun(std::vector<std::string> args) {
        const std::string data = (TempDir() / "data").string();
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        args.insert(args.end(), {"--headless", "--no-ads", "--data-dir", data, "--seconds", "100000"});
        ParseResult parsed = ParseCommandLine(args);
        if (!parsed.ok()) {
            error = parsed.error;
            return;
        }
        options = parsed.options;
        if (!session.Open(options, error)) return;
        setup = std::make_unique<GameSetup>();
        engine = std::make_unique<Engine>();
        if (!SetUpGame(options, *engine, *setup, error, true)) engine.reset();
    }
    ~GameRun() {
        engine.reset();
        setup.reset();
    }
    bool ok() const { return error.empty() && engine; }
    void Frame() {
        session.BeforeFrame(*engine, options.dt);
        engine->Frame(options.dt);
        session.AfterFrame(*engine);
    }
    static GameManager* Gm() { return GameManager::instance.Get(); }
    // Plays until the pair runs (Moving 2); false if it never does.
    bool UntilRunning() {
        for (int i = 0; i < 3000; ++i) {
            if (GameManager* gm = Gm(); gm && gm->Moving == 2 && gm->GameOver == 0) return true;
            Frame();
        }
        return false;
    }
    bool Running() const {
        GameManager* gm = Gm();
        return gm && gm->Moving == 2 && gm->GameOver == 0;
    }
    // Running, and not yet past the last row (where a pair at top speed can miss the
    // finish and ride on over nothing).
    bool OnTrack() const {
        GameManager* gm = Gm();
        return Running() && gm->PlayerPivot && gm->PlayerPivot->Position().z < gm->finDist;
    }
};

std::vector<std::string> Level30Args() {
    return {"--level", "30", "--input", (SourceDir() / "assets" / "solutions" / "level_30.txt").string()};
}

std::vector<std::string> BigLevelArgs(int rows) {
    std::filesystem::path input = TempDir() / "start.txt";
    std::ofstream(input) << "0.1 down\n0.2 up\n";
    return {"--levels", BigLevelFile(rows), "--level", "3", "--input", input.string()};
}

// Running frames, from the first to the end of the run (or of the track), again and again.
void RunningFrames(benchmark::State& state, const std::vector<std::string>& args, bool trackOnly = false) {
    auto run = std::make_unique<GameRun>(args);
    if (!run->ok() || !run->UntilRunning()) {
        state.SkipWithError(("could not start the run: " + run->error).c_str());
        return;
    }
    long long allocs = 0, frames = 0, most = 0;
    for (auto _ : state) {
        if (trackOnly ? !run->OnTrack() : !run->Running()) {
            state.PauseTiming();
            run.reset();
            run = std::make_unique<GameRun>(args);
            run->UntilRunning();
            state.ResumeTiming();
        }
        const long long before = g_allocations.load(std::memory_order_relaxed);
        run->Frame();
        const long long made = g_allocations.load(std::memory_order_relaxed) - before;
        allocs += made;
        most = std::max(most, made);
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
    state.counters["allocs_max_frame"] = static_cast<double>(most);
}

std::vector<std::string> SolutionArgs(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "level_%02d.txt", level);
    return {"--level", std::to_string(level), "--input", (SourceDir() / "assets" / "solutions" / name).string()};
}

// Whole runs by the stored solutions, every running frame counted: level 2 (a ramp over a
// gap, a trampoline row), 10 and 20 (arches, jumps and landings), 30 (the longest, with a hit).
void BM_RunningFramesAllocs(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    RunningFrames(state, SolutionArgs(level));
}
BENCHMARK(BM_RunningFramesAllocs)->Arg(2)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The end of a run (end_allocs in all, end_allocs_max_frame in one frame). Arg 0: from
// the landing of level 30 by its solution on, the completed screen, its confetti and the
// rest of the 600 frames after the run. Arg 1: level 30 with the finger held from the
// start, which crashes: from the first running frame, the crash with its broken shells,
// the failed screen and its wait, up to the level reset that ends them (not counted).
void BM_EndScreenAllocs(benchmark::State& state) {
    const bool failed = state.range(0) == 1;
    std::vector<std::string> args = SolutionArgs(30);
    if (failed) {
        const std::filesystem::path held = TempDir() / "held.txt";
        std::ofstream(held) << "0.5 down\n";
        args.back() = held.string();
    }
    long long total = 0, most = 0, runs = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<GameRun>(args);
        if (!run->ok() || !run->UntilRunning()) {
            state.SkipWithError(("could not start the run: " + run->error).c_str());
            return;
        }
        if (!failed)
            while (run->Running()) run->Frame();
        state.ResumeTiming();
        for (int i = 0; i < (failed ? 3000 : 600); ++i) {
            const int gameOver = run->Gm()->GameOver;
            const long long before = g_allocations.load(std::memory_order_relaxed);
            run->Frame();
            const long long made = g_allocations.load(std::memory_order_relaxed) - before;
            if (failed && gameOver != 0 && run->Gm()->GameOver == 0) break;  // the level reset
            total += made;
            most = std::max(most, made);
            ++frames;
        }
        ++runs;
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
    state.counters["end_allocs"] = runs ? static_cast<double>(total) / static_cast<double>(runs) : 0.0;
    state.counters["end_allocs_max_frame"] = static_cast<double>(most);
    state.counters["end_frames"] = runs ? static_cast<double>(frames) / static_cast<double>(runs) : 0.0;
}
BENCHMARK(BM_EndScreenAllocs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Level30Frame(benchmark::State& state) { RunningFrames(state, Level30Args()); }
BENCHMARK(BM_Level30Frame)->Unit(benchmark::kMicrosecond);

void BM_Rows2000Frame(benchmark::State& state) { RunningFrames(state, BigLevelArgs(2000), true); }
BENCHMARK(BM_Rows2000Frame)->Unit(benchmark::kMicrosecond);

long MinorFaults() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_minflt;
}

// How a timed reset follows the one before it.
enum class ResetPace {
    // One frame later: the reset alone is timed. The tracks torn down before are still
    // being freed (a few thousand objects a frame), so each new track takes fresh memory.
    BackToBack,
    // The same, with that frame timed too: the reset and the teardown in the next frame.
    WithTeardown,
    // Once the old tracks are freed, as in play, where a retry comes after the end screen:
    // the new track takes memory the old one gave back, as on a player's device from the
    // second retry on. The first reset of a process also grows the heap to hold two tracks
    // (the new one is built before the old one goes), so one untimed reset comes first and
    // the figure does not depend on what ran before it in the process.
    Settled,
};

// LvlReset (the track built anew) at a pace; counter faults_per_reset is the fresh pages
// it touched (page faults during the timed reset).
void Reset(benchmark::State& state, const std::vector<std::string>& args, ResetPace pace) {
    GameRun run(args);
    if (!run.ok()) {
        state.SkipWithError(("could not start the run: " + run.error).c_str());
        return;
    }
    run.Frame();
    run.Frame();
    const auto settle = [&run] {
        for (int i = 0; i < 1000 && run.engine->AwaitingFree() > 0; ++i) run.Frame();
    };
    if (pace == ResetPace::Settled) {
        run.Gm()->LvlReset();
        run.Frame();
        settle();
    }
    long faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        run.Gm()->LvlReset();
        faults += MinorFaults() - before;
        if (pace == ResetPace::WithTeardown) {
            run.Frame();
            continue;
        }
        state.PauseTiming();
        run.Frame();
        if (pace == ResetPace::Settled) settle();
        state.ResumeTiming();
    }
    state.counters["faults_per_reset"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_LvlReset_Level30(benchmark::State& state) { Reset(state, Level30Args(), ResetPace::BackToBack); }
void BM_LvlResetAndTeardown_Level30(benchmark::State& state) { Reset(state, Level30Args(), ResetPace::WithTeardown); }
void BM_LvlReset_Rows2000(benchmark::State& state) { Reset(state, BigLevelArgs(2000), ResetPace::BackToBack); }
void BM_LvlResetAndTeardown_Rows2000(benchmark::State& state) { Reset(state, BigLevelArgs(2000), ResetPace::WithTeardown); }
void BM_LvlResetSettled_Rows2000(benchmark::State& state) { Reset(state, BigLevelArgs(2000), ResetPace::Settled); }
BENCHMARK(BM_LvlReset_Level30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LvlResetAndTeardown_Level30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LvlReset_Rows2000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LvlResetAndTeardown_Rows2000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LvlResetSettled_Rows2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
