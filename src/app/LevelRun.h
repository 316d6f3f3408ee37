// One level played from a finger script to its end, as `tints --headless --input`
// plays it, watched for what the level tools need: the reward landing and the save,
// a run-ending hit or fall (and what caused it), a tutorial prompt, the furthest z,
// and a fingerprint of the run state at a chosen moment.
//
// RunPool plays many such runs side by side, each in a child process: a child starts
// from the parent's state, and the parent never builds an engine, so every run is
// what a new `tints` process would do, statics included. The game itself is
// LevelPlay.h; the processes are RunPool.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace tints {

// One finger change: down (true) or up at `time` seconds of game time.
struct FingerToggle {
    double time = 0;
    bool down = false;
};

// The --input text of a list of toggles (one "<seconds> down|up" per line).
std::string FingerLines(const std::vector<FingerToggle>& toggles);

struct LevelRunJob {
    int level = -1;                     // >= 1: plays this level instead of the options' one
    std::vector<FingerToggle> toggles;  // in time order
    // The run stops alive once game time reaches this (0: no horizon). Once the final
    // jump is under way it plays on to the end, whatever the horizon: the finger no
    // longer matters then.
    double horizon = 0;
    // The state fingerprint is taken just before the first frame that reaches this time
    // (before the finger events of that frame are applied); negative: none.
    double checkpoint = -1;
    // A hit that costs a life ends the run as failed even when it is survived.
    bool hitEndsRun = true;
    // Completed only at the end of the level (the completed state, a few seconds after
    // the award), not at the award and save.
    bool untilLevelEnd = false;
    // Hard limit of game time.
    double maxSeconds = 600;
};

enum class RunEnd {
    Completed,  // the reward landing on a "fin_" block and the next level saved
    Failed,     // a hit (or, without hitEndsRun, a run-ending one), a fall, no award
    Prompt,     // a tutorial prompt stopped the game: the finger was wrong for a marker
    Alive,      // the horizon was reached with the run going on
    TimedOut,   // maxSeconds of game time passed without an end
    Error,      // the game could not be set up, or the run crashed
};

const char* RunEndName(RunEnd end);

struct LevelRunResult {
    RunEnd end = RunEnd::Error;
    double time = 0;       // game time when the run ended
    float z = 0;           // the pair's z then
    float maxZ = 0;        // the furthest z of the run
    float finDist = -1;    // z of the finish line
    int level = 0;         // the level the game played
    int hits = 0;          // lives lost
    int coins = 0;         // coin total at the end
    std::string cause;     // why a failed run ended: "obstacle NAME", "fall", ...
    std::string reward;    // the reward block landed on ("fin_25")
    int savedLevel = -1;   // the level number in the save after the run (-1: none)
    bool hasFingerprint = false;
    uint64_t fingerprint = 0;
    std::string error;     // RunEnd::Error
};

// "obstacle Obst_1 at z 123.4, 21.5 s" and the like: where and why a run ended.
std::string DescribeEnd(const LevelRunResult& r);

// Plays one job in this process. `base` gives the level, the level text and the
// after-sequence list, the seed and the frame time; the data folder must be fresh and
// writable (a new game's saves go there). Builds its own engine.
LevelRunResult PlayLevelRun(const Options& base, const LevelRunJob& job);

// While one lives, Ctrl-C (SIGINT) and SIGTERM ask the run pools to stop instead of
// ending the process where it stands: a pool then kills its runs and returns, so the
// tool can remove its run folders and say it was interrupted. One at a time.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    static bool Interrupted();
};

class RunPool {
public:
    // workers <= 0: one per processor.
    explicit RunPool(int workers = 0);
    ~RunPool();
    RunPool(const RunPool&) = delete;
    RunPool& operator=(const RunPool&) = delete;

    int Workers() const { return workers_; }
    // Plays every job, at most Workers() at a time; results in job order.
    std::vector<LevelRunResult> Run(const Options& base, const std::vector<LevelRunJob>& jobs);
    // Runs started so far.
    long RunsStarted() const { return runs_; }

private:
    friend class RunChain;
    int workers_ = 1;
    long runs_ = 0;
    long chains_ = 0;
    std::string tempRoot_;  // one fresh data folder per run below it
};

// The game of a depth-first search over finger scripts, held at frame boundaries in a
// chain of processes along the search path. Push decides one more stretch of the
// script; Pop goes back one; Run plays jobs on from the end of the newest stretch, each
// in a copy of the game there. One stretch in kHoldEvery gets a process of its own, so
// a job is never more than a few stretches of play away from a held game, however deep
// the search goes. The results are those of playing every job from the start, which is
// what Run does where a process cannot be had (no fork, or the chain broke).
//
// Jobs may also be started before the search has decided the stretch they go on from
// (Start, with that stretch's toggles), and their results taken later (Finish): a copy
// of the newest held game plays on to the stretch's end and plays them meanwhile.
class RunChain {
public:
    // Jobs under way; their results are taken by Finish, or dropped with the ticket.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept { *this = std::move(other); }
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket() { Drop(); }
        void Drop();  // the results are not wanted: their processes end unread
        const std::vector<LevelRunJob>& Jobs() const { return jobs_; }
        double Until() const { return until_; }

    private:
        friend class RunChain;
        int fd_ = -1;  // the answer comes on it; -1: the jobs are played from the start
        std::vector<LevelRunJob> jobs_;
        double until_ = 0;
    };

    // `rules` gives what every stretch and job is played with: the level, the hit rule,
    // untilLevelEnd and maxSeconds.
    RunChain(RunPool& pool, const Options& base, const LevelRunJob& rules);
    ~RunChain();  // ends every process of the chain
    RunChain(const RunChain&) = delete;
    RunChain& operator=(const RunChain&) = delete;

    // `toggles` begins with those of the stretch before (none for the first Push); the
    // stretch ends where the next frame would reach `until`.
    void Push(const std::vector<FingerToggle>& toggles, double until);
    void Pop();
    // Every job's toggles begin with those of the newest stretch. Results in job order;
    // counted in the pool's RunsStarted.
    std::vector<LevelRunResult> Run(const std::vector<LevelRunJob>& jobs);
    // Starts jobs from the game at the end of a stretch with `toggles` (which begin with
    // the newest stretch's), played to where the next frame would reach `until`.
    // `ahead`: jobs the search may not need (started before it decided their stretch);
    // they yield the cores to the others.
    Ticket Start(const std::vector<FingerToggle>& toggles, double until, std::vector<LevelRunJob> jobs,
                 bool ahead = false);
    // The ticket's results in job order, counted in the pool's RunsStarted as Run's are.
    std::vector<LevelRunResult> Finish(Ticket& ticket);
    size_t Depth() const { return stretches_.size(); }
    // Whether jobs can be under way in the chain while the search goes on.
    bool Runs() const { return root_ > 0; }

private:
    void Stop();  // ends the processes; later stretches are played from the start

    struct Stretch {
        std::vector<FingerToggle> toggles;
        double until = 0;
        bool held = false;  // a process of the chain holds the game at its end
    };
    // Each held process is a generation more for every process forked below it, and a
    // fork costs the kernel in proportion to its generations; a copy plays on at most 7
    // stretches (3.5 s of game, well under a millisecond). 8 measured faster than 4 or 16.
    static constexpr size_t kHoldEvery = 8;
    RunPool& pool_;
    Options base_;
    LevelRunJob rules_;
    std::vector<Stretch> stretches_;
    int root_ = -1;    // the process that holds the first held stretch
    int link_ = -1;    // the socket the last held stretch answers on
    std::string dir_;  // the data folder of the chain's game
};

}  // namespace tints
