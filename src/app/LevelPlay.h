// One level played frame by frame in this process and watched for what the level tools
// need; internal to the level tools (LevelRun.h is their interface). Everything of a
// game lives in its LevelPlay, so a process forked between two frames goes on with an
// exact copy of the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "app/FingerScript.h"
#include "app/GameSetup.h"
#include "app/LevelRun.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace tints {

// The finger player's own slack: an event counts as reached a hair early.
inline constexpr double kFingerSlack = 1e-6;

// What the log says while a run plays.
struct LogWatch {
    std::string frameHit;  // what cost a life in this frame, if a line said so
    std::string lastObstacle;
    std::string reward;    // set when the reward routine found a block
    bool noAward = false;  // the level ended without one

    void Line(LogLevel level, std::string_view text);
};

// The finger script of toggles[from..].
FingerScript ScriptOf(const std::vector<FingerToggle>& toggles, size_t from);
// The options of a tool run: headless, no files of a player's run, the job's level.
Options RunOptions(const Options& base, const LevelRunJob& job);

class LevelPlay {
public:
    explicit LevelPlay(const Options& options)
        : sink_(Log::AddSink([this](LogLevel level, std::string_view text) { watch_.Line(level, text); })),
          dt_(options.dt) {
        ok_ = SetUpGame(options, engine_, setup_, error_);
    }
    ~LevelPlay() { Log::RemoveSink(sink_); }
    LevelPlay(const LevelPlay&) = delete;
    LevelPlay& operator=(const LevelPlay&) = delete;

    bool Ready(std::string& error) const {
        error = error_;
        return ok_;
    }
    // The end of the last frame played, in game time (what the finger player compared with).
    double LastFrameEnd() const { return lastFrameEnd_; }

    // Plays until the run ends (true, r filled in) or, when branch >= 0, until the next
    // frame would reach `branch` (false: stopped before that frame's finger events).
    bool Play(FingerPlayer& finger, const LevelRunJob& job, LevelRunResult& r, double branch = -1);

private:
    LogWatch watch_;
    int sink_ = 0;
    GameSetup setup_;  // outlives the engine, as in a real run
    Engine engine_;
    bool ok_ = false;
    std::string error_;
    float dt_ = 1.0f / 30.0f;
    int lastHp_ = 0;
    bool started_ = false;
    double levelEndAt_ = -1;  // game time of the completed state
    double lastFrameEnd_ = -1;
};


// A result as text, to cross from one process to another, and back.
std::string SerializeResult(const LevelRunResult& r);
bool DeserializeResult(std::string_view text, LevelRunResult& r);

}  // namespace tints
