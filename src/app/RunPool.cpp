#include "app/LevelRun.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "app/LevelPlay.h"

#include "app/ProcessUtil.h"

#ifdef TINTS_TOOLS_FORK
#define TINTS_RUNPOOL_FORK 1
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#endif

namespace tints {

namespace {

volatile sig_atomic_t gInterrupted = 0;

#ifdef TINTS_RUNPOOL_FORK
struct sigaction gOldInt, gOldTerm;

void OnInterrupt(int) { gInterrupted = 1; }

// A run process: the signals end it as they normally would, and it leads its own
// process group, so the pool can stop it together with the runs it forks.
void BecomeRunProcess() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    setpgid(0, 0);
}

// Stops a run process and everything it forked, and reaps it.
void KillRun(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
#endif

#ifdef TINTS_RUNPOOL_FORK
// Reads every pipe to its end; the text of pipe i goes to out[i].
void ReadAll(const std::vector<int>& fds, std::vector<std::string>& out) {
    std::vector<bool> open(fds.size(), true);
    size_t left = fds.size();
    while (left > 0) {
        std::vector<pollfd> polls;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!open[i]) continue;
            polls.push_back(pollfd{fds[i], POLLIN, 0});
            which.push_back(i);
        }
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR && !gInterrupted) continue;
            return;
        }
        for (size_t k = 0; k < polls.size(); ++k) {
            if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t got = read(polls[k].fd, buf, sizeof buf);
            if (got > 0) {
                out[which[k]].append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                open[which[k]] = false;
                --left;
            }
        }
    }
}

// The process that plays the shared start once and then forks one child per job.
void PlayBranches(const Options& options, const std::vector<FingerToggle>& prefix, double branch,
                  const std::vector<LevelRunJob>& jobs, const std::vector<int>& out, int workers) {
    LevelRunJob start = jobs.front();
    start.toggles = prefix;
    start.checkpoint = -1;
    start.horizon = 0;
    LevelRunResult r;
    LevelPlay play(RunOptions(options, start));
    bool ended = !play.Ready(r.error);
    if (!ended) {
        FingerPlayer finger(ScriptOf(prefix, 0));
        ended = play.Play(finger, start, r, branch);
    }
    if (ended) {
        // The start alone decided the run (or could not be played): every job ends so.
        const std::string text = SerializeResult(r);
        for (int fd : out) WriteAll(fd, text);
        return;
    }
    // Start toggles the finger player has not reached yet go on in every job.
    size_t applied = 0;
    while (applied < prefix.size() && prefix[applied].time <= play.LastFrameEnd() + kFingerSlack) ++applied;
    int running = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        while (running >= workers && wait(nullptr) > 0) --running;
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<FingerToggle> rest(prefix.begin() + static_cast<std::ptrdiff_t>(applied), prefix.end());
            rest.insert(rest.end(), jobs[i].toggles.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                        jobs[i].toggles.end());
            FingerPlayer finger(ScriptOf(rest, 0));
            LevelRunResult mine = r;
            play.Play(finger, jobs[i], mine);
            WriteAll(out[i], SerializeResult(mine));
            _exit(0);
        }
        if (pid < 0) {
            LevelRunResult failed;
            failed.error = "no process for the run";
            WriteAll(out[i], SerializeResult(failed));
            continue;
        }
        close(out[i]);
        ++running;
    }
    while (running > 0 && wait(nullptr) > 0) --running;
}
#endif

}  // namespace

InterruptGuard::InterruptGuard() {
    gInterrupted = 0;
#ifdef TINTS_RUNPOOL_FORK
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a waiting poll returns and sees the request
    sigaction(SIGINT, &sa, &gOldInt);
    sigaction(SIGTERM, &sa, &gOldTerm);
#endif
}

InterruptGuard::~InterruptGuard() {
#ifdef TINTS_RUNPOOL_FORK
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
#endif
}

bool InterruptGuard::Interrupted() { return gInterrupted != 0; }

namespace {
// The processors this process may run on: a run pinned to two cores (taskset, a CI
// runner's cgroup) gets two workers, not one per processor of the machine.
int UsableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}
}  // namespace

RunPool::RunPool(int workers) {
    if (workers <= 0) workers = UsableProcessors();
    workers_ = workers < 1 ? 1 : workers;
    std::error_code ec;
    std::filesystem::path root = std::filesystem::temp_directory_path(ec);
    if (ec) root = ".";
    std::string pattern = (root / "tints-runs-XXXXXX").string();
#ifdef TINTS_RUNPOOL_FORK
    if (mkdtemp(pattern.data())) tempRoot_ = pattern;
#endif
    if (tempRoot_.empty()) {
        tempRoot_ = (root / ("tints-runs-" + std::to_string(std::rand()))).string();
        std::filesystem::create_directories(tempRoot_, ec);
    }
}

RunPool::~RunPool() {
    std::error_code ec;
    std::filesystem::remove_all(tempRoot_, ec);
}

std::vector<LevelRunResult> RunPool::Run(const Options& base, const std::vector<LevelRunJob>& jobs) {
    std::vector<LevelRunResult> results(jobs.size());
    const auto playHere = [&](size_t i, long n) {
        Options o = base;
        o.dataDir = tempRoot_ + "/run-" + std::to_string(n);
        std::error_code ec;
        std::filesystem::create_directories(o.dataDir, ec);
        results[i] = PlayLevelRun(o, jobs[i]);
        std::filesystem::remove_all(o.dataDir, ec);
    };
#ifdef TINTS_RUNPOOL_FORK
    struct Child {
        pid_t pid = -1;
        int fd = -1;
        size_t job = 0;
        std::string out;
    };
    std::vector<Child> running;
    size_t next = 0;
    const auto start = [&](size_t i) {
        const long n = runs_++;
        int fds[2];
        if (pipe(fds) != 0) {
            playHere(i, n);
            return;
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            playHere(i, n);
            return;
        }
        if (pid == 0) {
            BecomeRunProcess();
            close(fds[0]);
            Silence();
            Options o = base;
            o.dataDir = tempRoot_ + "/run-" + std::to_string(n);
            std::error_code ec;
            std::filesystem::create_directories(o.dataDir, ec);
            const std::string text = SerializeResult(PlayLevelRun(o, jobs[i]));
            std::filesystem::remove_all(o.dataDir, ec);
            WriteAll(fds[1], text);
            _exit(0);
        }
        setpgid(pid, pid);  // also here: a stop may come before the child has run
        close(fds[1]);
        running.push_back(Child{pid, fds[0], i, {}});
    };
    while (next < jobs.size() || !running.empty()) {
        if (gInterrupted) {
            for (const Child& c : running) {
                close(c.fd);
                KillRun(c.pid);
            }
            running.clear();
            // Results not yet in stay errors (the default end), now saying why.
            for (LevelRunResult& r : results)
                if (r.end == RunEnd::Error && r.error.empty()) r.error = "interrupted";
            break;
        }
        while (static_cast<int>(running.size()) < workers_ && next < jobs.size()) start(next++);
        if (running.empty()) continue;
        std::vector<pollfd> polls;
        for (const Child& c : running) polls.push_back(pollfd{c.fd, POLLIN, 0});
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t k = polls.size(); k-- > 0;) {
            if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& c = running[k];
            char buf[4096];
            const ssize_t got = read(c.fd, buf, sizeof buf);
            if (got > 0) {
                c.out.append(buf, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            close(c.fd);
            int status = 0;
            while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            LevelRunResult r;
            if (!DeserializeResult(c.out, r)) {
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

std::vector<LevelRunResult> RunPool::RunFrom(const Options& base, const std::vector<FingerToggle>& prefix,
                                             double branch, const std::vector<LevelRunJob>& jobs) {
#ifdef TINTS_RUNPOOL_FORK
    if (jobs.empty()) return {};
    std::vector<int> readFds, writeFds;
    const auto closeAll = [&] {
        for (int fd : readFds) close(fd);
        for (int fd : writeFds) close(fd);
        readFds.clear();
        writeFds.clear();
    };
    for (size_t i = 0; i < jobs.size(); ++i) {
        int fds[2];
        if (pipe(fds) != 0) {
            closeAll();
            return Run(base, jobs);
        }
        readFds.push_back(fds[0]);
        writeFds.push_back(fds[1]);
    }
    const std::string dir = tempRoot_ + "/run-" + std::to_string(runs_);
    runs_ += static_cast<long>(jobs.size());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        closeAll();
        runs_ -= static_cast<long>(jobs.size());
        return Run(base, jobs);
    }
    if (pid == 0) {
        BecomeRunProcess();
        for (int fd : readFds) close(fd);
        Silence();
        Options o = base;
        o.dataDir = dir;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        PlayBranches(o, prefix, branch, jobs, writeFds, workers_);
        _exit(0);
    }
    setpgid(pid, pid);
    for (int fd : writeFds) close(fd);
    writeFds.clear();
    std::vector<std::string> texts(jobs.size());
    ReadAll(readFds, texts);
    for (int fd : readFds) close(fd);
    readFds.clear();
    if (gInterrupted) {
        KillRun(pid);
    } else {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::vector<LevelRunResult> results(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!DeserializeResult(texts[i], results[i])) {
            results[i] = LevelRunResult{};
            results[i].error = gInterrupted ? "interrupted" : "the run crashed";
        }
    }
    return results;
#else
    (void)prefix;
    (void)branch;
    return Run(base, jobs);
#endif
}

}  // namespace tints
