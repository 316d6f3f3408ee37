#include "app/RunSession.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/TrackDump.h"
#include "content/LevelAssets.h"
#include "audio/Audio.h"
#include "audio/Mixer.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace tints {

namespace {
// Game time counts as reached a hair early, for frame times whose float sum falls short.
constexpr double kRunTimeSlack = 1e-6;
// The line the level reset logs last, when the new track stands.
constexpr std::string_view kResetLine = "LvlRes";
RunSession* g_active = nullptr;
}  // namespace

RunSession* RunSession::Active() { return g_active; }

bool ReadTextFile(const std::string& path, std::string& text) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        errno = EISDIR;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    text = s.str();
    return true;
}

RunSession::~RunSession() { Close(); }

bool RunSession::Open(const Options& options, std::string& error) {
    Close();
    options_ = options;
    limit_ = RunSeconds(options);
    finger_.reset();
    resetSeen_.store(false);
    dumped_ = false;
    lastGameTime_ = -1;
    pausedFor_ = 0;
    error_.clear();

    // An --ads-config without a scheme is a local file: better named now than fetched
    // in vain every 30 s.
    const bool adsConfigIsFile =
        options.adsConfigUrl.find("://") == std::string::npos && options.adsConfigUrl.rfind("file:", 0) != 0;
    // The level texts are read as the game will read them, size cap included: a file the
    // game would refuse is a bad argument, not a silent switch to the built-in levels.
    const char* const levelFlags[] = {"--levels", "--after-seq"};
    const std::string* const levelFiles[] = {&options.levelsFile, &options.afterSeqFile};
    for (int i = 0; i < 2; ++i) {
        std::string text, why;
        if (!levelFiles[i]->empty() && !content::ReadTextFile(*levelFiles[i], text, why)) {
            error = std::string(levelFlags[i]) + ": cannot read '" + *levelFiles[i] + "' (" + why + ")";
            return false;
        }
    }
    if (std::string text; adsConfigIsFile && !options.adsConfigUrl.empty() &&
                          !ReadTextFile(options.adsConfigUrl, text)) {
        error = "--ads-config: cannot read '" + options.adsConfigUrl + "': " + std::strerror(errno);
        return false;
    }
    if (!options.dumpTrackFile.empty()) {
        // Made now, so a path that cannot take it is named before the run, not after it.
        std::error_code ec;
        const bool existed = std::filesystem::exists(options.dumpTrackFile, ec);
        std::FILE* f = std::fopen(options.dumpTrackFile.c_str(), "ab");
        if (!f) {
            error = "--dump-track: cannot create '" + options.dumpTrackFile + "': " + std::strerror(errno);
            return false;
        }
        std::fclose(f);
        if (!existed) std::filesystem::remove(options.dumpTrackFile, ec);
    }
    if (!options.inputFile.empty()) {
        std::string text;
        if (!ReadTextFile(options.inputFile, text)) {
            error = "--input: cannot read '" + options.inputFile + "': " + std::strerror(errno);
            return false;
        }
        FingerScriptResult script = ParseFingerScript(text);
        if (!script.ok()) {
            error = "--input: " + options.inputFile + ": " + script.error;
            return false;
        }
        finger_.emplace(std::move(script.script));
    }
    if (!options.traceFile.empty() && !trace_.Open(options.traceFile, error)) return false;
    audioFrames_ = 0;
    if (!options.audioOutFile.empty()) {
        std::string why;
        if (!wav_.Open(options.audioOutFile, kAudioOutRate, 2, why)) {
            error = "--audio-out: cannot create '" + options.audioOutFile + "': " + why;
            Close();
            return false;
        }
        audioBlock_.assign(2 * Mixer::kBlock * 4, 0);
    }

    if (options.logFile == "-") {
        logToStdout_ = true;
    } else if (!options.logFile.empty()) {
        logFile_ = std::fopen(options.logFile.c_str(), "wb");
        if (!logFile_) {
            error = "--log: cannot create '" + options.logFile + "': " + std::strerror(errno);
            Close();
            return false;
        }
    }
    // Listening only when a line goes somewhere or the track dump waits for the reset
    // line: with no sink, the game builds no log text in its running frames.
    logWriteErrno_.store(0);
    if (logToStdout_ || logFile_ || !options.dumpTrackFile.empty()) {
        logSink_ = Log::AddSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Info && text == kResetLine) resetSeen_.store(true);
            std::FILE* out = logToStdout_ ? stdout : logFile_;
            if (!out) return;
            const std::string line = Log::FormatLine(level, text);
            const bool ok = std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fputc('\n', out) != EOF;
            int none = 0;
            if (!ok) logWriteErrno_.compare_exchange_strong(none, errno ? errno : EIO);
        });
    }
    g_active = this;
    return true;
}

void RunSession::Close() {
    if (g_active == this) g_active = nullptr;
    if (logSink_) Log::RemoveSink(logSink_);
    logSink_ = 0;
    int none = 0;
    if (logFile_ && std::fclose(logFile_) != 0) logWriteErrno_.compare_exchange_strong(none, errno ? errno : EIO);
    logFile_ = nullptr;
    if (logToStdout_ && std::fflush(stdout) != 0) logWriteErrno_.compare_exchange_strong(none, errno ? errno : EIO);
    logToStdout_ = false;
    std::string traceError;
    if (!trace_.Close(&traceError) && error_.empty()) error_ = traceError;
    if (wav_.IsOpen() && !wav_.Close() && error_.empty())
        error_ = "--audio-out: '" + options_.audioOutFile + "' could not be written completely";
}

bool RunSession::CloseOutputs() {
    const bool wasOpen = logSink_ != 0;
    Close();
    if (const int err = logWriteErrno_.load(); err != 0 && wasOpen && error_.empty()) {
        error_ = "--log: cannot write '" + (options_.logFile == "-" ? std::string("standard output") : options_.logFile) +
                 "': " + std::strerror(err);
    }
    return error_.empty();
}

void RunSession::BeforeFrame(Engine& engine, float dt) {
    lastDt_ = dt;
    if (finger_) finger_->BeforeFrame(engine, dt);
}

void RunSession::AfterFrame(Engine& engine) {
    trace_.WriteFrame(engine);
    // A full disk stops the run at once rather than playing on into a file that stays empty.
    if (error_.empty() && (trace_.Failed() || logWriteErrno_.load() != 0)) {
        CloseOutputs();
        return;
    }
    if (AudioSystem* audio = AudioSystem::Current()) {
        // A tutorial prompt holds the game (time scale 0): the music steps back.
        audio->SetPaused(audio->PausedByPlayer(), engine.time.timeScale <= 0);
        RenderAudio(engine, *audio);
        audio->EndFrame();
    }

    if (!dumped_ && resetSeen_.load() && !options_.dumpTrackFile.empty()) {
        if (const GameManager* gm = GameManager::instance.Get()) {
            dumped_ = true;
            std::string e;
            if (!WriteTrackDump(*gm, options_.dumpTrackFile, e)) error_ = e;
        }
    }

    // A paused game (a tutorial prompt sets time scale 0) waits for the finger. Headless,
    // with the script used up, nothing can wake it, and a run limited in game time would
    // never end. (In a window a person may take their time.)
    if (!options_.headless) return;
    if (engine.time.time > lastGameTime_) {
        pausedFor_ = 0;
    } else {
        pausedFor_ += lastDt_;
    }
    lastGameTime_ = engine.time.time;
    const bool fingerLeft = finger_ && !finger_->Done();
    if (pausedFor_ >= kMaxPausedSeconds && !fingerLeft && error_.empty()) {
        char t[32];
        std::snprintf(t, sizeof t, "%g", engine.time.time);
        error_ = std::string("the game stayed paused (time scale 0) at game time ") + t +
                 " s and no finger event is left to go on; a tutorial prompt waits for the finger "
                 "(add a 'down' or 'up' line to the --input script)";
    }
}

void RunSession::RenderAudio(const Engine& engine, AudioSystem& audio) {
    Mixer* mixer = audio.GetMixer();
    if (!wav_.IsOpen() || !mixer) return;
    // In step with game time: the file holds exactly the samples up to this frame's time.
    const int64_t target = static_cast<int64_t>(std::llround(engine.time.time * kAudioOutRate));
    while (audioFrames_ < target) {
        const int n = static_cast<int>(std::min<int64_t>(target - audioFrames_, static_cast<int64_t>(audioBlock_.size() / 2)));
        mixer->RenderS16(audioBlock_.data(), n);
        if (!wav_.Write(audioBlock_.data(), static_cast<size_t>(n)) && error_.empty()) {
            error_ = "--audio-out: cannot write '" + options_.audioOutFile + "'";
            return;
        }
        audioFrames_ += n;
    }
}

bool RunSession::TimeUp(const Engine& engine) const {
    return limit_ > 0 && engine.time.time + kRunTimeSlack >= limit_;
}

bool RunSession::DumpMissing() const { return !options_.dumpTrackFile.empty() && !dumped_; }

std::string RunSession::EndNotes() const {
    std::string notes;
    if (finger_) {
        for (const FingerEvent& e : finger_->PendingClicks())
            notes += "--input line " + std::to_string(e.line) + ": the button '" + e.name +
                     "' was never shown pressable; the click did not happen\n";
    }
    if (DumpMissing() && error_.empty())
        notes += "--dump-track: no level reset happened in the run; '" + options_.dumpTrackFile +
                 "' was not written\n";
    return notes;
}

}  // namespace tints
