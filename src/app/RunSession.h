// What a run does around the engine's frames, the same in the window and headless: the
// log file, the scripted finger, the frame trace, the track dump and the time limit.
//
//   RunSession session;
//   if (!session.Open(options, error)) ...            // before the scene loads (it logs)
//   each frame: session.BeforeFrame(engine, dt); engine.Frame(dt); session.AfterFrame(engine);
//   until session.TimeUp(engine) or session.Failed()
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/FingerScript.h"
#include "app/Trace.h"
#include "audio/WavFile.h"

namespace tints {

class AudioSystem;
class Engine;

class RunSession {
public:
    // Game time may stand still this long (in frame time) before a run counts as stuck.
    static constexpr double kMaxPausedSeconds = 60;

    RunSession() = default;
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // Opens the files the options name and reads the finger script. False, with a message
    // naming the flag and the file, when one cannot be read or created (exit code 2).
    bool Open(const Options& options, std::string& error);

    void BeforeFrame(Engine& engine, float dt);
    // After the frame: its trace line, then (--audio-out) the mix up to its game time.
    void AfterFrame(Engine& engine);

    // The --seconds limit is reached (never when the run has no limit).
    bool TimeUp(const Engine& engine) const;
    // The run cannot go on: an output could not be written, or (headless) the game stays
    // paused with no finger event left to wake it. Error() says what.
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // --dump-track was asked for and no level reset happened to write it.
    bool DumpMissing() const;
    // Notes for the end of a run (clicks that never found their button, no track dump).
    std::string EndNotes() const;

    // Stops logging and closes the files (also done by the destructor).
    void Close();
    // Close, and a failed write of --log or --trace (a full disk) makes the run Failed().
    bool CloseOutputs();

    // The session that is open (the window loop drives it); null when none is.
    static RunSession* Active();

    // The sample rate of --audio-out files.
    static constexpr int kAudioOutRate = 48000;

private:
    void RenderAudio(const Engine& engine, AudioSystem& audio);

    Options options_;
    double limit_ = -1;
    std::FILE* logFile_ = nullptr;
    std::atomic<int> logWriteErrno_{0};  // the first failed write of the log (any thread logs)
    bool logToStdout_ = false;
    int logSink_ = 0;
    std::optional<FingerPlayer> finger_;
    TraceWriter trace_;
    WavWriter wav_;
    int64_t audioFrames_ = 0;   // frames of --audio-out written so far
    std::vector<int16_t> audioBlock_;
    std::atomic<bool> resetSeen_{false};
    bool dumped_ = false;
    double lastGameTime_ = -1;
    double pausedFor_ = 0;
    float lastDt_ = 0;
    std::string error_;
};

// The whole text of a file; false when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

}  // namespace tints
