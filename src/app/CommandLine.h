// The tints command line: every flag, its default and its check.
//
// ParseCommandLine never prints and never exits: it returns the options or one message
// for the first bad argument, and main turns that into exit code 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/Consent.h"

namespace tints {

enum class Command {
    Play,    // the game (window, or headless with --headless)
    Help,    // --help
    Solve,   // tints solve ...  (app/Solver.h)
    Verify,  // tints verify ... (app/Verify.h)
};

struct Options {
    Command command = Command::Play;
    // Arguments after "solve" / "verify", untouched, for those tools.
    std::vector<std::string> commandArgs;

    bool headless = false;
    // No command line sets it: the level tools' runs, whose data folder is removed after
    // the run, keep their saves in memory (a save's three flushes cost a run milliseconds).
    bool savesInMemory = false;
    int level = -1;             // --level N (N >= 1): played as ForceLevel; -1 = the saved level
    std::string levelsFile;     // --levels FILE: replaces the level text
    std::string afterSeqFile;   // --after-seq FILE: replaces the after-sequence list
    std::string dataDir;        // --data-dir DIR; empty = DefaultDataDir("tints")
    uint64_t seed = 1;          // --seed N: the engine's random numbers
    float dt = 1.0f / 30.0f;    // --dt T: frame time in seconds (1e-4 <= T <= 1; "1/30" works)
    double seconds = -1;        // --seconds S: stop at S s of game time; -1 = default (below)
    std::string inputFile;      // --input FILE: finger script
    std::string logFile;        // --log FILE|-: engine log lines ("-" = standard output)
    std::string dumpTrackFile;  // --dump-track FILE: JSON of the track after the first reset
    std::string traceFile;      // --trace FILE: one JSON object per frame
    int passes = 1;             // --passes N: headless, the run played N times over (for timing)
    // Sound (audio room).
    std::string audioOutFile;   // --audio-out FILE.wav: the mix rendered offline, in step with game time
    bool noAudio = false;       // --no-audio: a window run opens no audio device

    // Window path (render room).
    int fps = 0;                       // --fps N: frame cap; 0 = the rate the game asks for
    int windowWidth = 540;             // --window WxH
    int windowHeight = 960;
    // --safe-area T,B[,L,R]: window pixels a notch hides on each side
    int safeTop = 0, safeBottom = 0, safeLeft = 0, safeRight = 0;
    bool showFps = false;              // --show-fps
    std::string frameLogFile;          // --frame-log FILE: one line per drawn frame (Window.cpp)
    std::string screenshotFile;        // --screenshot FILE (needs --at)
    double screenshotAt = -1;          // --at S: game time of the screenshot

    // Ads and analytics (ads and screens rooms).
    std::string adsConfigUrl;  // --ads-config URL|FILE; empty = the build's default
    // --ad-server URL; nullopt = the build's default, "" (--ad-server '') = no ad-id request.
    std::optional<std::string> adServerUrl;
    std::string analyticsUrl;  // --analytics-url URL (http or https); empty = the local file only
    bool noAds = false;        // --no-ads
    // --consent ads=0|1,analytics=0|1: the player's answers for this run (not stored).
    // Without it a headless run counts as yes to both; a window run asks (or reads the saved ones).
    std::optional<ConsentChoice> consent;
};

// The shortest --dt.
constexpr double kMinFrameTime = 1e-4;

// Headless runs without --seconds stop here.
constexpr double kDefaultHeadlessSeconds = 60;

// The game-time limit of a run: --seconds, else 60 s headless, else none (-1).
double RunSeconds(const Options& options);

struct ParseResult {
    Options options;
    std::string error;  // empty when the arguments are good
    bool ok() const { return error.empty(); }
};

// args excludes the program name.
ParseResult ParseCommandLine(const std::vector<std::string>& args);
ParseResult ParseCommandLine(int argc, const char* const* argv);

// The --help text.
std::string UsageText();

}  // namespace tints
