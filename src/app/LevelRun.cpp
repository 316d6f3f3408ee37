/*
 * Plays level runs and spreads many of them over worker processes. PlayLevelRun sets up a game,
 * feeds it the job's finger toggles and watches log lines and GameManager state until it can name
 * an ending. Where fork exists, RunPool::Run gives a job to a child process, which plays it in its
 * own data folder and sends the result as text through a pipe; the parent polls the pipes,
 * rebuilds the results and stores them by job index. Without fork, or when a pipe or fork fails,
 * the calling process plays the job itself.
 */
#include "app/LevelRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/FingerScript.h"
#include "app/GameSetup.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
// Chooses child processes in RunPool. On platforms outside this test, and under Emscripten, the
// jobs run one after another in the calling process.
#define TINTS_RUNPOOL_FORK 1
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace tints {

namespace {

// The finger player's own slack: an event counts as reached a hair early.
constexpr double kTimeSlack = 1e-6;
// After the completed state, how long the reward routine may still take to name the
// block (it waits, then looks for a few seconds).
constexpr double kRewardLineWait = 10;

// The result is cut to 39 characters if the format asks for more.
std::string Number(double v, const char* format = "%g") {
    char buf[40];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A text shorter than the prefix compares unequal, so callers may pass lines of any length and
// then cut the prefix off by its length.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The object name in "obstHit: NAME -fDist 12.5".
std::string HitName(std::string_view line, std::string_view label) {
    // The label must already have matched, because substr throws when its start lies past the end
    // of the line.
    std::string_view rest = line.substr(label.size());
    if (const size_t cut = rest.rfind(" -fDist "); cut != std::string_view::npos) rest = rest.substr(0, cut);
    return std::string(rest);
}

// FNV-1a over whole numbers.
struct Fingerprint {
    uint64_t h = 1469598103934665603ull;
    // The low byte goes first, and the xor comes before the multiply; changing either order gives
    // other fingerprints for the same run.
    void Add(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<uint64_t>(v >> (i * 8)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    // Values equal to a thousandth count as equal: runs whose states agree that closely
    // play on the same way for as long as the tools look ahead.
    void Add(float v) { Add(static_cast<int64_t>(std::llround(static_cast<double>(v) * 1000.0))); }
    void Add(bool v) { Add(static_cast<int64_t>(v)); }
    void Add(int v) { Add(static_cast<int64_t>(v)); }
    void Add(const Vec3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
};

// Everything of the run state that the finger can change and that decides what comes
// next; colours, trails, coins and the camera do not.
uint64_t RunFingerprint(const GameManager& gm, bool fingerDown) {
    // The finger state goes in first because the same pose leads on differently with the finger
    // held or lifted.
    Fingerprint f;
    f.Add(fingerDown);
    f.Add(gm.Moving);
    f.Add(gm.IntroAnim);
    f.Add(gm.CanControl);
    f.Add(gm.moveOn);
    f.Add(gm.LerpPos);
    f.Add(gm.LerpEase);
    f.Add(gm.OndulateStep);
    f.Add(gm.btnPress);
    f.Add(gm.firstPress);
    // Only whether the hold meter has passed the knot threshold matters beyond it.
    f.Add(std::fmin(gm.tapHoldAdd, gm.FirstKnotTimeTap + 0.01f));
    // Counts above 2 are folded into 2, so runs that differ just in further loops can still match.
    f.Add(std::min(gm.loopsFinished, 2));
    f.Add(gm.forceCenter);
    f.Add(gm.isNoLoopClose);
    f.Add(gm.sineColor > 0);
    f.Add(gm.colorCh);
    f.Add(gm.aflVar);
    f.Add(gm.targetPos1);
    for (const Ref<GameObject>* o : {&gm.PlayerPivot, &gm.JumpPivot, &gm.Char1, &gm.Char1M})
        if (*o) f.Add((*o)->LocalPosition());
    f.Add(gm.Jump);
    f.Add(gm.jumpAdd);
    f.Add(gm.j_Pos.x);
    f.Add(gm.j_Pos.y);
    f.Add(gm.JumpHeightAdd);
    f.Add(gm.JumpSpeedAdd);
    f.Add(gm.SquishAdd);
    f.Add(gm.c_HP);
    // Once the timer is below -0.01 its exact value is dropped; otherwise two runs with
    // long-expired timers would look different.
    f.Add(std::fmax(gm.noHit_Timer, -0.01f));
    f.Add(gm.tempObst);
    f.Add(gm.MoveSpeed);
    f.Add(gm.move_targetSpeed);
    f.Add(gm.moveBoost);
    f.Add(gm.ar_MissCount);
    return f.h;
}

// What the log says while the run plays.
struct LogWatch {
    std::string frameHit;  // what cost a life in this frame, if a line said so
    std::string lastObstacle;
    std::string reward;    // set when the reward routine found a block
    bool noAward = false;  // the level ended without one

    // Called through the log sink while engine.Frame runs, so the fields are ready when the frame
    // loop looks at them. An obstacle or landing line is taken at any level, while the reward
    // lines must also have the expected one.
    void Line(LogLevel level, std::string_view text) {
        if (StartsWith(text, "obstHit: ")) {
            lastObstacle = HitName(text, "obstHit: ");
            frameHit = "obstacle " + lastObstacle;
        } else if (StartsWith(text, "Fly HIt: ")) {
            frameHit = "came down on " + std::string(text.substr(9));
        } else if (level == LogLevel::Info && StartsWith(text, "rewardCol: ")) {
            const std::string_view name = text.substr(11);
            // A name without "fin_" is not taken as a reward block, and the first match stays.
            if (reward.empty() && name.find("fin_") != std::string_view::npos) reward = std::string(name);
        } else if (level == LogLevel::Error && StartsWith(text, "No reward")) {
            noAward = true;
        }
    }
};

// Why the run ended in this frame with a lost life.
std::string HitCause(const GameManager& gm, const LogWatch& watch) {
    // Sources are tried from the most specific to the least: this frame's log line, the sign of a
    // fall, the collider last hit, then a bare "hit".
    if (!watch.frameHit.empty()) return watch.frameHit;
    // A fall sends the trail materials behind the road.
    if (gm.Char1Mat && gm.Char1Mat->renderQueue == 2002) return "fall off the track";
    if (gm.hitObs.collider) return "hit " + gm.hitObs.Name();
    return "hit";
}

}  // namespace

std::string FingerLines(const std::vector<FingerToggle>& toggles) {
    std::string s;
    // One toggle to a line, as time and direction: 2.25 with down set becomes "2.25 down".
    for (const FingerToggle& t : toggles) s += Number(t.time, "%.6g") + (t.down ? " down\n" : " up\n");
    return s;
}

const char* RunEndName(RunEnd end) {
    switch (end) {
        case RunEnd::Completed: return "completed";
        case RunEnd::Failed: return "failed";
        case RunEnd::Prompt: return "tutorial prompt";
        case RunEnd::Alive: return "alive";
        case RunEnd::TimedOut: return "timed out";
        case RunEnd::Error: return "error";
    }
    // Keeps the function defined for a value that matches no enumerator, such as one read from
    // damaged text.
    return "?";
}

std::string DescribeEnd(const LevelRunResult& r) {
    const std::string where = "at z " + Number(r.z, "%.1f") + " of " + Number(r.finDist, "%.1f") + ", " +
                              Number(r.time, "%.2f") + " s";
    switch (r.end) {
        case RunEnd::Completed:
            return "reward landing on " + r.reward + " " + where + ", level " + std::to_string(r.savedLevel) +
                   " saved, " + std::to_string(r.hits) + " hit(s)";
        // A failed run without a recorded cause still gets a word in front of its position.
        case RunEnd::Failed: return (r.cause.empty() ? std::string("failed") : r.cause) + " " + where;
        case RunEnd::Prompt: return "tutorial prompt (the finger was wrong for a marker) " + where;
        case RunEnd::Alive: return "still running " + where;
        case RunEnd::TimedOut: return "no end after " + Number(r.time, "%.0f") + " s " + where;
        case RunEnd::Error: return "error: " + r.error;
    }
    return where;
}

// Plays one job from setup to its end in the calling process. The saves go to the data folder in
// base, so runs at the same time need different folders. When setup fails, the error text is
// filled in and no frame is played.
LevelRunResult PlayLevelRun(const Options& base, const LevelRunJob& job) {
    LevelRunResult r;
    Options options = base;
    options.command = Command::Play;
    options.headless = true;
    options.inputFile.clear();
    options.logFile.clear();
    options.traceFile.clear();
    options.dumpTrackFile.clear();
    // A level below 1 means the job names none, and the base options decide.
    if (job.level >= 1) options.level = job.level;

    FingerScript script;
    for (size_t i = 0; i < job.toggles.size(); ++i) {
        FingerEvent e;
        e.time = job.toggles[i].time;
        e.kind = job.toggles[i].down ? FingerEvent::Kind::Down : FingerEvent::Kind::Up;
        // Numbered from 1 in the order of the job's toggles, like lines of a script file.
        e.line = static_cast<int>(i) + 1;
        script.events.push_back(std::move(e));
    }
    FingerPlayer finger(std::move(script));

    LogWatch watch;
    // The sink holds a reference to watch, so it has to be removed on each way out before watch
    // goes out of scope.
    const int sink = Log::AddSink([&watch](LogLevel level, std::string_view text) { watch.Line(level, text); });
    {
        // The inner block destroys the engine and then the setup while the sink is still in place,
        // so log lines from the teardown still find a living watch.
        GameSetup setup;  // outlives the engine, as in a real run
        Engine engine;
        std::string error;
        if (!SetUpGame(options, engine, setup, error)) {
            Log::RemoveSink(sink);
            r.error = error;
            return r;
        }
        const float dt = options.dt;
        int lastHp = 0;
        bool started = false;
        double levelEndAt = -1;  // game time of the completed state
        for (;;) {
            GameManager* gm = GameManager::instance.Get();
            const double now = engine.time.time;
            // Events are compared with the end of the coming frame, not its start: at 30 frames a
            // second a frame starting at 1.0 s covers a checkpoint at 1.02 s.
            const double frameEnd = now + static_cast<double>(dt) * engine.time.timeScale;
            if (gm && started) {
                // The fingerprint is read before BeforeFrame, so toggles due in this frame are not
                // in it yet.
                if (job.checkpoint >= 0 && !r.hasFingerprint && frameEnd + kTimeSlack >= job.checkpoint) {
                    r.hasFingerprint = true;
                    r.fingerprint = RunFingerprint(*gm, engine.input.pointerHeld);
                }
                const bool finalJump = gm->LastJump || gm->CoolShow >= 3;
                // A horizon of 0 or less means no early stop. During the final jump the run is
                // left to finish, as its ending is about to be known.
                if (job.horizon > 0 && !finalJump && now + kTimeSlack >= job.horizon) {
                    r.end = RunEnd::Alive;
                    break;
                }
            }
            // Checked without needing a manager, so a scene that does not create one still stops
            // at the limit.
            if (now + kTimeSlack >= job.maxSeconds) {
                r.end = RunEnd::TimedOut;
                break;
            }
            // Cleared just ahead of the frame so that HitCause sees lines from this frame and no
            // older ones.
            watch.frameHit.clear();
            finger.BeforeFrame(engine, dt);
            engine.Frame(dt);

            gm = GameManager::instance.Get();
            if (!gm) continue;
            // The first frame with a manager sets the baseline for lives; comparing with the
            // initial 0 would be meaningless.
            if (!started) {
                started = true;
                lastHp = gm->c_HP;
            }
            r.time = engine.time.time;
            r.z = gm->PairZ();
            if (r.z > r.maxZ) r.maxZ = r.z;
            r.finDist = gm->finDist;
            r.level = gm->Level;
            r.coins = gm->CoinsTotal;

            if (gm->c_HP < lastHp) {
                // A drop counts as one hit however many lives it takes, so going from 2 to 0 in
                // one frame adds 1.
                ++r.hits;
                r.cause = HitCause(*gm, watch);
                if (job.hitEndsRun || gm->c_HP < 0) {
                    r.end = RunEnd::Failed;
                    break;
                }
            }
            lastHp = gm->c_HP;
            // The end screen takes over in the frame of the end: a failed run shows 20
            // at once, a completed one shows 1 for a frame first.
            if (gm->GameOver == 1 && levelEndAt < 0) levelEndAt = r.time;
            // State 20 means failure just when state 1 was not seen before it; after a completed
            // level it is passed over while the reward line is awaited.
            if (gm->c_HP < 0 || gm->GameOver == 2 || (gm->GameOver == 20 && levelEndAt < 0)) {
                r.end = RunEnd::Failed;
                if (r.cause.empty()) r.cause = "failed";
                break;
            }
            if (watch.noAward) {
                r.end = RunEnd::Failed;
                r.cause = "no reward block under the pair";
                break;
            }
            // The award may come from the reward ray at touchdown, before the reward
            // routine logs the block; the completed state may come before that line.
            if (!watch.reward.empty() && (!job.untilLevelEnd || levelEndAt >= 0)) {
                r.reward = watch.reward;
                r.savedLevel = engine.prefs ? engine.prefs->GetInt(GameManager::LevelKey(), -1) : -1;
                // The save proves that the level counted: finishing level 4 must have stored 5,
                // and a missing value reads as -1.
                if (r.savedLevel == gm->Level + 1) {
                    r.end = RunEnd::Completed;
                } else {
                    r.end = RunEnd::Failed;
                    r.cause = "reward landing on " + r.reward + " without a save of level " +
                              std::to_string(gm->Level + 1);
                }
                break;
            }
            // Comes after the reward test, so a late line still wins in the frame it arrives. With
            // the end at 42 s, the wait lasts until game time passes 52 s.
            if (levelEndAt >= 0 && r.time > levelEndAt + kRewardLineWait) {
                r.end = RunEnd::Failed;
                r.cause = "the level ended without a reward landing";
                break;
            }
            // A stopped clock before the game is over is a prompt waiting for the player, and game
            // time would stand still from here on.
            if (engine.time.timeScale <= 0 && gm->GameOver == 0) {
                r.end = RunEnd::Prompt;
                r.cause = "tutorial prompt";
                break;
            }
        }
    }
    Log::RemoveSink(sink);
    return r;
}

// ------------------------------------------------------------------ the pool

namespace {

std::string OneLine(std::string s) {
    // The text format uses line breaks to separate fields, so they become spaces and "a\nb"
    // arrives as "a b".
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Written in the child and read by Deserialize in the parent. A new field needs a line here, a
// branch there and a higher count in its final test.
std::string Serialize(const LevelRunResult& r) {
    std::string s;
    s += "end " + std::to_string(static_cast<int>(r.end)) + "\n";
    s += "time " + Number(r.time, "%.17g") + "\n";
    s += "z " + Number(r.z, "%.9g") + "\n";
    s += "maxZ " + Number(r.maxZ, "%.9g") + "\n";
    s += "finDist " + Number(r.finDist, "%.9g") + "\n";
    s += "level " + std::to_string(r.level) + "\n";
    s += "hits " + std::to_string(r.hits) + "\n";
    s += "coins " + std::to_string(r.coins) + "\n";
    s += "saved " + std::to_string(r.savedLevel) + "\n";
    s += "fp " + std::to_string(r.hasFingerprint ? 1 : 0) + " " + std::to_string(r.fingerprint) + "\n";
    s += "cause " + OneLine(r.cause) + "\n";
    s += "reward " + OneLine(r.reward) + "\n";
    s += "error " + OneLine(r.error) + "\n";
    return s;
}

bool Deserialize(std::string_view text, LevelRunResult& r) {
    int fields = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(0, nl);
        // The last line may lack a line break; then the whole remainder is dropped and the loop
        // ends.
        text.remove_prefix(nl < text.size() ? nl + 1 : nl);
        const size_t sp = line.find(' ');
        if (sp == std::string_view::npos) continue;
        const std::string key(line.substr(0, sp));
        const std::string value(line.substr(sp + 1));
        const char* v = value.c_str();
        ++fields;
        if (key == "end") r.end = static_cast<RunEnd>(std::atoi(v));
        else if (key == "time") r.time = std::strtod(v, nullptr);
        else if (key == "z") r.z = std::strtof(v, nullptr);
        else if (key == "maxZ") r.maxZ = std::strtof(v, nullptr);
        else if (key == "finDist") r.finDist = std::strtof(v, nullptr);
        else if (key == "level") r.level = std::atoi(v);
        else if (key == "hits") r.hits = std::atoi(v);
        else if (key == "coins") r.coins = std::atoi(v);
        else if (key == "saved") r.savedLevel = std::atoi(v);
        else if (key == "fp") {
            // For "1 987", strtol stops at the space and strtoull goes on from there; a flag of 0
            // still has a number after it.
            char* end = nullptr;
            r.hasFingerprint = std::strtol(v, &end, 10) != 0;
            r.fingerprint = std::strtoull(end, nullptr, 10);
        } else if (key == "cause") r.cause = value;
        else if (key == "reward") r.reward = value;
        else if (key == "error") r.error = value;
        else --fields;
    }
    // An empty text, as from a child that died before writing, gives 0 fields and so false.
    return fields >= 13;
}

}  // namespace

RunPool::RunPool(int workers) {
    // hardware_concurrency may return 0 when the number is unknown; the next line raises that to
    // one worker.
    if (workers <= 0) workers = static_cast<int>(std::thread::hardware_concurrency());
    workers_ = workers < 1 ? 1 : workers;
    std::error_code ec;
    std::filesystem::path root = std::filesystem::temp_directory_path(ec);
    if (ec) root = ".";
    std::string pattern = (root / "tints-runs-XXXXXX").string();
#ifdef TINTS_RUNPOOL_FORK
    // mkdtemp creates the folder and replaces the X's in the string itself, so it needs a writable
    // buffer and pattern then holds the real name.
    if (mkdtemp(pattern.data())) tempRoot_ = pattern;
#endif
    // Taken where mkdtemp is not built in or has failed.
    if (tempRoot_.empty()) {
        tempRoot_ = (root / ("tints-runs-" + std::to_string(std::rand()))).string();
        std::filesystem::create_directories(tempRoot_, ec);
    }
}

RunPool::~RunPool() {
    std::error_code ec;
    // The error_code form keeps a folder that cannot be removed from throwing out of the
    // destructor.
    std::filesystem::remove_all(tempRoot_, ec);
}

// Results line up with jobs by index, whatever order the runs finish in.
std::vector<LevelRunResult> RunPool::Run(const Options& base, const std::vector<LevelRunJob>& jobs) {
    std::vector<LevelRunResult> results(jobs.size());
    // The fallback without a child process. A crash in the game here takes the whole tool with it,
    // unlike a forked run.
    const auto playHere = [&](size_t i, long n) {
        Options o = base;
        o.dataDir = tempRoot_ + "/run-" + std::to_string(n);
        std::error_code ec;
        std::filesystem::create_directories(o.dataDir, ec);
        results[i] = PlayLevelRun(o, jobs[i]);
        std::filesystem::remove_all(o.dataDir, ec);
    };
#ifdef TINTS_RUNPOOL_FORK
    // A run under way: its process, the read end of its pipe, the job index to store under and the
    // text received so far.
    struct Child {
        pid_t pid = -1;
        int fd = -1;
        size_t job = 0;
        std::string out;
    };
    std::vector<Child> running;
    size_t next = 0;
    const auto start = [&](size_t i) {
        // Counted in the parent, since an increment in a child would be lost. The counter is a
        // member, so folder names go on from one Run call to the next.
        const long n = runs_++;
        int fds[2];
        if (pipe(fds) != 0) {
            playHere(i, n);
            return;
        }
        // Text still buffered in a stdio stream would be copied into the child and could be
        // written out twice.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            playHere(i, n);
            return;
        }
        if (pid == 0) {
            close(fds[0]);
            // The game's own printing has no place in the tool's output.
            const int devNull = open("/dev/null", O_WRONLY);
            // The result travels through the pipe, so silencing descriptors 1 and 2 does not touch
            // it.
            if (devNull >= 0) {
                dup2(devNull, 1);
                dup2(devNull, 2);
            }
            Options o = base;
            o.dataDir = tempRoot_ + "/run-" + std::to_string(n);
            std::error_code ec;
            std::filesystem::create_directories(o.dataDir, ec);
            const std::string text = Serialize(PlayLevelRun(o, jobs[i]));
            std::filesystem::remove_all(o.dataDir, ec);
            size_t done = 0;
            // A pipe may take part of the text at a time, so writing goes on from the first byte
            // not yet sent, and a signal just causes another try.
            while (done < text.size()) {
                const ssize_t w = write(fds[1], text.data() + done, text.size() - done);
                if (w <= 0 && errno != EINTR) break;
                if (w > 0) done += static_cast<size_t>(w);
            }
            // _exit skips exit handlers and stdio buffers inherited from the parent, and keeps the
            // child from returning into the parent's loop.
            _exit(0);
        }
        // End of file arrives when no write end is left open. If the parent kept this one, the
        // read below would not report the end, and later children would inherit it.
        close(fds[1]);
        running.push_back(Child{pid, fds[0], i, {}});
    };
    while (next < jobs.size() || !running.empty()) {
        while (static_cast<int>(running.size()) < workers_ && next < jobs.size()) start(next++);
        // start may have played its job in this process and left no child behind; the loop then
        // goes on with the next job.
        if (running.empty()) continue;
        // Rebuilt each round in the order of running, so polls[k] and running[k] belong to the
        // same child.
        std::vector<pollfd> polls;
        for (const Child& c : running) polls.push_back(pollfd{c.fd, POLLIN, 0});
        // After an interrupted poll the revents are still 0, so the loop below skips the children
        // and the next round polls again.
        if (poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) break;
        // Going backwards keeps the indexes matched while children are erased: removing 1 of 0, 1,
        // 2 moves 2 down, but 2 was already handled.
        for (size_t k = polls.size(); k-- > 0;) {
            if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& c = running[k];
            char buf[4096];
            const ssize_t got = read(c.fd, buf, sizeof buf);
            // One read takes up to 4096 bytes; a longer text is collected over further rounds, and
            // the child counts as finished once read returns 0.
            if (got > 0) {
                c.out.append(buf, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            close(c.fd);
            int status = 0;
            // Collects the exit status so that the finished child does not stay a zombie; a signal
            // during the wait just repeats it.
            while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            LevelRunResult r;
            if (!Deserialize(c.out, r)) {
                // Deserialize may have filled some fields before it gave up, so they are reset
                // before the error is set. A child killed by signal 11 reads "the run crashed
                // (signal 11)".
                r = LevelRunResult{};
                r.error = WIFSIGNALED(status)
                              ? std::string("the run crashed (signal ") + std::to_string(WTERMSIG(status)) + ")"
                              : std::string("the run ended without a result (exit status ") +
                                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
            }
            results[c.job] = std::move(r);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
#else
    for (size_t i = 0; i < jobs.size(); ++i) playHere(i, runs_++);
#endif
    return results;
}

}  // namespace tints
