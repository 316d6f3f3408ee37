#include "app/LevelRun.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include <sys/resource.h>
#include <sys/socket.h>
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
// A chain speaks over one socket pair in length-prefixed messages. Reads take exactly
// one message: a process that leaves the chain must not take its parent's next command
// with it. A send never raises SIGPIPE: a reader that is gone is an answer too.
bool SendRaw(int fd, const char* at, size_t n) {
    while (n > 0) {
        const ssize_t w = send(fd, at, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        at += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool SendMessage(int fd, const std::string& body) {
    const uint64_t n = body.size();
    std::string framed(reinterpret_cast<const char*>(&n), sizeof n);
    framed += body;
    return SendRaw(fd, framed.data(), framed.size());
}

bool ReadExact(int fd, char* at, size_t n) {
    while (n > 0) {
        const ssize_t got = read(fd, at, n);
        if (got < 0 && errno == EINTR && !gInterrupted) continue;
        if (got <= 0) return false;
        at += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Far more than any command or answer of a search; a length beyond it is a broken link.
constexpr uint64_t kMaxMessage = uint64_t{1} << 28;

bool ReadMessage(int fd, std::string& body) {
    uint64_t n = 0;
    if (!ReadExact(fd, reinterpret_cast<char*>(&n), sizeof n) || n > kMaxMessage) return false;
    body.resize(n);
    return ReadExact(fd, body.data(), n);
}

struct WireOut {
    std::string bytes;
    template <class T>
    void Put(T v) {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void Put(const std::string& s) {
        Put<uint64_t>(s.size());
        bytes += s;
    }
    void Put(const std::vector<FingerToggle>& toggles) {
        Put<uint64_t>(toggles.size());
        for (const FingerToggle& t : toggles) {
            Put(t.time);
            Put<uint8_t>(t.down ? 1 : 0);
        }
    }
    void Put(const LevelRunJob& job) {
        Put(job.level);
        Put(job.toggles);
        Put(job.horizon);
        Put(job.checkpoint);
        Put<uint8_t>(job.hitEndsRun ? 1 : 0);
        Put<uint8_t>(job.untilLevelEnd ? 1 : 0);
        Put(job.maxSeconds);
    }
};

struct WireIn {
    std::string_view rest;
    bool ok = true;
    template <class T>
    T Get() {
        T v{};
        if (rest.size() < sizeof v) {
            ok = false;
            return v;
        }
        std::memcpy(&v, rest.data(), sizeof v);
        rest.remove_prefix(sizeof v);
        return v;
    }
    std::string String() {
        const uint64_t n = Get<uint64_t>();
        if (!ok || n > rest.size()) {
            ok = false;
            return {};
        }
        std::string s(rest.substr(0, n));
        rest.remove_prefix(n);
        return s;
    }
    std::vector<FingerToggle> Toggles() {
        const uint64_t n = Get<uint64_t>();
        std::vector<FingerToggle> out;
        if (!ok || n > rest.size()) {
            ok = false;
            return out;
        }
        out.resize(n);
        for (FingerToggle& t : out) {
            t.time = Get<double>();
            t.down = Get<uint8_t>() != 0;
        }
        return out;
    }
    LevelRunJob Job() {
        LevelRunJob job;
        job.level = Get<int>();
        job.toggles = Toggles();
        job.horizon = Get<double>();
        job.checkpoint = Get<double>();
        job.hitEndsRun = Get<uint8_t>() != 0;
        job.untilLevelEnd = Get<uint8_t>() != 0;
        job.maxSeconds = Get<double>();
        return job;
    }
};

std::string Failure(const std::string& why) {
    LevelRunResult r;
    r.error = why;
    return SerializeResult(r);
}

std::string ExitText(int status) {
    return WIFSIGNALED(status) ? "the run crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                               : "the run ended without a result (exit status " +
                                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

// The game one process of a chain holds, stopped at a frame boundary.
struct Held {
    LevelPlay* play = nullptr;
    std::vector<FingerToggle> toggles;  // of its stretch and every one before
    size_t applied = 0;                 // how many of them the game has had
    LevelRunResult r;                   // the run so far
    bool ended = false;                 // the run ended on the way (r says how): so does every job
};

// toggles begins with h.toggles; the game plays on with the rest until the next frame
// would reach `until`.
void PlayOn(Held& h, const std::vector<FingerToggle>& toggles, double until, const LevelRunJob& rules) {
    const size_t from = std::min(h.applied, toggles.size());
    if (!h.ended) {
        FingerPlayer finger(ScriptOf({toggles.begin() + static_cast<std::ptrdiff_t>(from), toggles.end()}, 0));
        h.ended = h.play->Play(finger, rules, h.r, until);
    }
    h.toggles = toggles;
    // Toggles the finger player has not reached yet go on in what comes next.
    h.applied = from;
    while (h.applied < toggles.size() && toggles[h.applied].time <= h.play->LastFrameEnd() + kFingerSlack)
        ++h.applied;
}

// The game of job j played on from h, its result written to fd as one record: the
// job's number, the text's length, the text.
void PlayJob(Held& h, const LevelRunJob& job, uint32_t j, int fd, const std::string* text = nullptr) {
    std::string result;
    if (text) {
        result = *text;
    } else {
        std::vector<FingerToggle> rest(h.toggles.begin() + static_cast<std::ptrdiff_t>(h.applied), h.toggles.end());
        if (job.toggles.size() > h.toggles.size())
            rest.insert(rest.end(), job.toggles.begin() + static_cast<std::ptrdiff_t>(h.toggles.size()),
                        job.toggles.end());
        FingerPlayer finger(ScriptOf(rest, 0));
        LevelRunResult r = h.r;
        h.play->Play(finger, job, r);
        result = SerializeResult(r);
    }
    std::string record(reinterpret_cast<const char*>(&j), sizeof j);
    const uint32_t n = static_cast<uint32_t>(result.size());
    record.append(reinterpret_cast<const char*>(&n), sizeof n);
    record += result;
    WriteAll(fd, record);
}

void Reap(std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    pids.clear();
}

// Reaps those of pids that have ended; the others stay.
void ReapEnded(std::vector<pid_t>& pids) {
    pids.erase(std::remove_if(pids.begin(), pids.end(), [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
               pids.end());
}

// Two jobs that differ only in their toggles from some time on are one unit: its
// process plays the part they share once and forks there for the second.
struct Unit {
    size_t first = 0;
    size_t count = 1;   // 1 or 2 jobs
    double branch = 0;  // with 2: the time of their first differing toggle
};

// The time from which jobs a and b differ; negative when they differ otherwise or not at all.
double BranchTime(const LevelRunJob& a, const LevelRunJob& b) {
    if (a.level != b.level || a.horizon != b.horizon || a.checkpoint != b.checkpoint ||
        a.hitEndsRun != b.hitEndsRun || a.untilLevelEnd != b.untilLevelEnd || a.maxSeconds != b.maxSeconds)
        return -1;
    size_t i = 0;
    while (i < a.toggles.size() && i < b.toggles.size() && a.toggles[i].time == b.toggles[i].time &&
           a.toggles[i].down == b.toggles[i].down)
        ++i;
    double at = -1;
    if (i < a.toggles.size()) at = a.toggles[i].time;
    if (i < b.toggles.size()) at = at < 0 ? b.toggles[i].time : std::min(at, b.toggles[i].time);
    return at;
}

// Whether the search has dropped the answer the jobs would go to (a guess it did not
// take): a process that has not played yet forks and plays nothing more.
bool AnswerDropped(int answer) {
    pollfd p{answer, 0, 0};
    return answer >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// After a fork that plays jobs: once the process says its result is out (a byte on
// `done`) it may still be ending and goes to `played`; if it ended first (or there was no
// pipe to say so), it is reaped here. Empty, or why its jobs have no result.
std::string AwaitResultOut(pid_t pid, int done, std::vector<pid_t>& played) {
    char c = 0;
    if (done >= 0 && ReadExact(done, &c, 1)) {
        played.push_back(pid);
        return {};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : Failure(ExitText(status));
}

// Plays a unit on from h, which it uses up; the results go to fd as PlayJob's do. The
// process forked for a second job may still be ending: it is added to `played`.
void PlayUnit(Held& h, const std::vector<LevelRunJob>& jobs, const Unit& u, int fd, std::vector<pid_t>& played,
              int answer) {
    const LevelRunJob& a = jobs[u.first];
    if (u.count == 1) {
        PlayJob(h, a, static_cast<uint32_t>(u.first), fd);
        return;
    }
    const LevelRunJob& b = jobs[u.first + 1];
    std::vector<FingerToggle> shared;
    for (const FingerToggle& t : a.toggles)
        if (t.time < u.branch) shared.push_back(t);
    PlayOn(h, shared, u.branch, a);
    if (AnswerDropped(answer)) return;
    if (h.ended) {
        const std::string text = SerializeResult(h.r);
        PlayJob(h, a, static_cast<uint32_t>(u.first), fd, &text);
        PlayJob(h, b, static_cast<uint32_t>(u.first + 1), fd, &text);
        return;
    }
    int done[2] = {-1, -1};
    if (pipe(done) != 0) done[0] = done[1] = -1;
    const pid_t pid = fork();
    if (pid == 0) {
        PlayJob(h, b, static_cast<uint32_t>(u.first + 1), fd);
        close(fd);  // the collector's end of stream waits for no process's exit
        if (done[1] >= 0) WriteAll(done[1], std::string(1, 'd'));
        _exit(0);
    }
    if (done[1] >= 0) close(done[1]);
    if (pid < 0) {
        const std::string failed = Failure("no process for the run");
        PlayJob(h, b, static_cast<uint32_t>(u.first + 1), fd, &failed);
    }
    PlayJob(h, a, static_cast<uint32_t>(u.first), fd);
    if (pid > 0) {
        const std::string failed = AwaitResultOut(pid, done[0], played);
        if (!failed.empty()) PlayJob(h, b, static_cast<uint32_t>(u.first + 1), fd, &failed);
    }
    if (done[0] >= 0) close(done[0]);
}

// Plays every job from the held game, which it uses up; the result texts in job order.
// The processes it forked may still be ending when it returns: `toReap` names them.
//
// The jobs go to up to `workers` lanes as units (a job, or a pair that shares its
// start). A lane plays its units one after the other, each in a fork of itself but the
// last, which it plays itself. Forking is the larger part of a short job's cost, so no
// process forks for all lanes: each halves its range of lanes, forking a process for
// the upper half, until it has one lane left. Lanes that cannot shorten the longest one
// would only add forks: 9 units on 8 workers take 5 lanes of 2.
std::vector<std::string> PlayJobs(Held& h, const std::vector<LevelRunJob>& jobs, int workers,
                                  std::vector<pid_t>& toReap, int answer) {
    const size_t n = jobs.size();
    std::vector<std::string> texts(n);
    if (h.ended || n == 0) {
        for (std::string& t : texts) t = SerializeResult(h.r);
        return texts;
    }
    // Pairs that share the start of their play (a pattern with and without a change at
    // the window's end) share it from after the game's last frame.
    std::vector<Unit> units;
    for (size_t j = 0; j < n; ++j) {
        const double branch = j + 1 < n ? BranchTime(jobs[j], jobs[j + 1]) : -1;
        if (branch > h.play->LastFrameEnd() + kFingerSlack) {
            units.push_back(Unit{j, 2, branch});
            ++j;
        } else {
            units.push_back(Unit{j, 1, 0});
        }
    }
    const size_t count = units.size();
    size_t lanes = static_cast<size_t>(std::max(1, workers));
    lanes = std::min(lanes, count);
    const size_t perLane = (count + lanes - 1) / lanes;
    lanes = (count + perLane - 1) / perLane;
    std::vector<int> rd(lanes, -1), wr(lanes, -1);
    for (size_t l = 0; l < lanes; ++l) {
        int fds[2];
        if (pipe(fds) != 0) {
            lanes = l;
            break;
        }
        rd[l] = fds[0];
        wr[l] = fds[1];
    }
    if (lanes == 0) {
        for (std::string& t : texts) t = Failure("no pipe for the run");
        return texts;
    }
    // This process: lanes [a, b), units [lo, hi).
    size_t a = 0, b = lanes, lo = 0, hi = count;
    bool collector = true;
    std::vector<pid_t> forked;
    while (b - a > 1) {
        if (AnswerDropped(answer)) {
            hi = lo;
            break;
        }
        const size_t m = a + (b - a) / 2;
        const size_t mid = lo + (hi - lo) * (m - a) / (b - a);
        const pid_t pid = fork();
        if (pid < 0) break;  // this process plays the whole range
        if (pid == 0) {
            collector = false;
            forked.clear();
            a = m;
            lo = mid;
        } else {
            forked.push_back(pid);
            b = m;
            hi = mid;
        }
    }
    const int out = wr[a];
    for (size_t l = 0; l < lanes; ++l) {
        if (!collector) close(rd[l]);
        if (l != a) close(wr[l]);
    }
    // Job processes whose result is out; they may still be ending. A process's end
    // (unmapping its copy of the game) costs about half a job's play, so the lane goes
    // on with its next job meanwhile and reaps them all at its own end.
    std::vector<pid_t> played;
    for (size_t j = lo; j < hi && !AnswerDropped(answer); ++j) {
        if (j + 1 == hi) {
            PlayUnit(h, jobs, units[j], out, played, answer);
            break;
        }
        int done[2] = {-1, -1};
        if (pipe(done) != 0) done[0] = done[1] = -1;
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<pid_t> mine;
            PlayUnit(h, jobs, units[j], out, mine, answer);
            close(out);  // the collector's end of stream waits for no process's exit
            if (done[1] >= 0) {
                const char c = 1;
                WriteAll(done[1], std::string(1, c));
            }
            Reap(mine);
            _exit(0);
        }
        if (done[1] >= 0) close(done[1]);
        const std::string failed = pid < 0 ? Failure("no process for the run") : AwaitResultOut(pid, done[0], played);
        if (done[0] >= 0) close(done[0]);
        if (!failed.empty())
            for (size_t k = 0; k < units[j].count; ++k)
                PlayJob(h, jobs[units[j].first + k], static_cast<uint32_t>(units[j].first + k), out, &failed);
    }
    close(out);
    if (collector) {
        std::vector<std::string> streams(lanes);
        std::vector<size_t> open;
        for (size_t l = 0; l < lanes; ++l) open.push_back(l);
        while (!open.empty()) {
            std::vector<pollfd> polls;
            for (size_t l : open) polls.push_back(pollfd{rd[l], POLLIN, 0});
            if (poll(polls.data(), polls.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (size_t k = polls.size(); k-- > 0;) {
                if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
                char buf[4096];
                const ssize_t got = read(polls[k].fd, buf, sizeof buf);
                if (got > 0) {
                    streams[open[k]].append(buf, static_cast<size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    close(polls[k].fd);
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                }
            }
        }
        for (const std::string& stream : streams) {
            WireIn in{stream};
            while (!in.rest.empty() && in.ok) {
                const uint32_t j = in.Get<uint32_t>();
                const uint32_t len = in.Get<uint32_t>();
                if (!in.ok || len > in.rest.size()) break;
                if (j < n) texts[j] = std::string(in.rest.substr(0, len));
                in.rest.remove_prefix(len);
            }
        }
        // A lane that crashed in the job it played itself left the rest of its jobs unsaid.
        for (std::string& t : texts)
            if (t.empty()) t = Failure("the run crashed");
    }
    if (!collector) {
        Reap(played);
        Reap(forked);
        _exit(0);
    }
    toReap = std::move(played);
    toReap.insert(toReap.end(), forked.begin(), forked.end());
    return texts;
}

// Jobs started before the search has decided their stretch yield the cores to those it
// waits for: one step of priority below, for every process they fork. When a guess
// missed, its window had shared the cores with the dropped guess's jobs and with its
// own guess, and took 5.8 ms on 8 cores against 2.4 for one guessed right; yielding,
// 4 ms.
void YieldToDecided() {
    const int policy = sched_getscheduler(0);
    sched_param sp{};
    if ((policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam(0, &sp) == 0) {
        if (sp.sched_priority > sched_get_priority_min(policy)) {
            --sp.sched_priority;
            sched_setscheduler(0, policy, &sp);
        }
    } else {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        if (errno == 0) setpriority(PRIO_PROCESS, 0, std::min(nice + 5, 19));
    }
}

// A jobs command carries the pipe its answer goes to, passed with its first byte.
bool SendWithPipe(int fd, const std::string& body, int pipeEnd) {
    const uint64_t n = body.size();
    std::string framed(reinterpret_cast<const char*>(&n), sizeof n);
    framed += body;
    iovec io{framed.data(), framed.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pipeEnd, sizeof(int));
    ssize_t w = -1;
    do {
        w = sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (w < 0 && errno == EINTR);
    if (w <= 0) return false;
    const size_t done = static_cast<size_t>(w);
    return done == framed.size() || SendRaw(fd, framed.data() + done, framed.size() - done);
}

// ReadExact that keeps the pipes passed with the bytes it reads.
bool ReadExactKeepingPipes(int fd, char* at, size_t n, std::vector<int>& pipes) {
    while (n > 0) {
        iovec io{at, n};
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                pipes.push_back(passed);
            }
        }
        at += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadCommand(int fd, std::string& body, std::vector<int>& pipes) {
    uint64_t n = 0;
    if (!ReadExactKeepingPipes(fd, reinterpret_cast<char*>(&n), sizeof n, pipes) || n > kMaxMessage) return false;
    body.resize(n);
    return ReadExactKeepingPipes(fd, body.data(), n, pipes);
}

// The life of a chain process: it answers the commands of the search until it leaves
// the chain. A push ('p') forks the next process, which plays on to the new stretch's
// end and answers from then on; this one waits for it to leave and answers again.
// Jobs ('r') are played from copies of the held game, or of a game played on from it
// to a later stretch's end, in a process of their own. That copy answers on the pipe
// that came with the command, and this process reads the next command meanwhile: the
// search may have several runs under way. A copy that cannot be had, or that crashes,
// leaves its pipe closed without an answer, which the search sees.
[[noreturn]] void Serve(Held h, int link, const LevelRunJob& rules, int workers) {
    std::vector<pid_t> copies;  // of jobs commands, reaped once they have ended
    std::vector<int> pipes;     // passed with the commands read, in order
    const auto leave = [&] {
        for (int fd : pipes) close(fd);
        Reap(copies);
        _exit(0);
    };
    for (;;) {
        std::string message;
        if (!ReadCommand(link, message, pipes)) leave();  // the search is gone
        ReapEnded(copies);
        WireIn in{message};
        const char command = in.Get<char>();
        if (command != 'p' && command != 'r') leave();  // 'x': the search is done with this stretch
        const bool inPlace = in.Get<uint8_t>() != 0;
        const bool ahead = command == 'r' && in.Get<uint8_t>() != 0;
        const std::vector<FingerToggle> toggles = in.Toggles();
        const double until = in.Get<double>();
        std::vector<LevelRunJob> jobs;
        const uint64_t n = command == 'r' ? in.Get<uint64_t>() : 0;
        for (uint64_t i = 0; in.ok && i < n && !in.rest.empty(); ++i) jobs.push_back(in.Job());
        int out = -1;
        if (command == 'r') {
            if (pipes.empty()) leave();  // a jobs command without its pipe: the link is broken
            out = pipes.front();
            pipes.erase(pipes.begin());
        }
        WireOut answer;
        if (!in.ok || jobs.size() != n) {
            if (command == 'r') {
                close(out);
                continue;
            }
            answer.Put('f');
            answer.Put(std::string("a broken command"));
        } else if (const pid_t pid = fork(); pid == 0) {
            copies.clear();  // not this process's children
            if (ahead) YieldToDecided();
            if (command == 'p' || !inPlace) PlayOn(h, toggles, until, rules);
            if (command == 'p') {
                answer.Put('h');
            } else {
                // The search may drop the answer unread.
                signal(SIGPIPE, SIG_IGN);
                std::vector<pid_t> toReap;
                if (AnswerDropped(out)) _exit(0);
                const std::vector<std::string> texts = PlayJobs(h, jobs, workers, toReap, out);
                answer.Put('r');
                answer.Put<uint64_t>(texts.size());
                for (const std::string& t : texts) answer.Put(t);
                const uint64_t size = answer.bytes.size();
                WriteAll(out, std::string(reinterpret_cast<const char*>(&size), sizeof size) + answer.bytes);
                close(out);
                Reap(toReap);
                _exit(0);
            }
        } else if (command == 'r') {
            close(out);
            if (pid > 0) copies.push_back(pid);
            continue;
        } else if (pid < 0) {
            answer.Put('f');
            answer.Put(std::string("no process for the stretch"));
        } else {
            // A push's process answers and leaves the chain before this one answers again.
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;  // it answered and left
            answer.Put('f');
            answer.Put(ExitText(status));
        }
        if (!SendMessage(link, answer.bytes)) leave();
    }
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

RunChain::RunChain(RunPool& pool, const Options& base, const LevelRunJob& rules)
    : pool_(pool), base_(base), rules_(rules) {
    rules_.toggles.clear();
    rules_.checkpoint = -1;
    rules_.horizon = 0;
}

RunChain::~RunChain() { Stop(); }

void RunChain::Stop() {
#ifdef TINTS_RUNPOOL_FORK
    if (root_ > 0) KillRun(root_);
    if (link_ >= 0) close(link_);
#endif
    root_ = -1;
    link_ = -1;
    for (Stretch& s : stretches_) s.held = false;
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

void RunChain::Push(const std::vector<FingerToggle>& toggles, double until) {
    stretches_.push_back(Stretch{toggles, until, false});
#ifdef TINTS_RUNPOOL_FORK
    // Every fork costs the kernel in proportion to how many forks deep the process is,
    // so only every kHoldEvery-th stretch gets a process; jobs from one between are
    // played on from the last held one, at most kHoldEvery - 1 stretches.
    if ((stretches_.size() - 1) % kHoldEvery != 0 || InterruptGuard::Interrupted()) return;
    if (root_ < 0) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
        dir_ = pool_.tempRoot_ + "/chain-" + std::to_string(pool_.chains_++);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(sv[0]);
            close(sv[1]);
            return;
        }
        if (pid == 0) {
            BecomeRunProcess();
            close(sv[0]);
            Silence();
            Options o = base_;
            o.dataDir = dir_;
            std::error_code ec;
            std::filesystem::create_directories(dir_, ec);
            LevelPlay play(RunOptions(o, rules_));
            Held h;
            h.play = &play;
            h.ended = !play.Ready(h.r.error);
            PlayOn(h, toggles, until, rules_);
            WireOut answer;
            answer.Put('h');
            if (!SendMessage(sv[1], answer.bytes)) _exit(0);
            Serve(std::move(h), sv[1], rules_, pool_.workers_);
        }
        setpgid(pid, pid);  // also here: a stop may come before the child has run
        close(sv[1]);
        root_ = pid;
        link_ = sv[0];
    } else {
        WireOut command;
        command.Put('p');
        command.Put<uint8_t>(0);
        command.Put(toggles);
        command.Put(until);
        if (!SendMessage(link_, command.bytes)) {
            Stop();
            return;
        }
    }
    std::string answer;
    if (!ReadMessage(link_, answer) || answer.empty()) {
        Stop();
        return;
    }
    // 'f': no process holds this stretch (it could not be had, or it crashed); jobs
    // from it are played on from the last held one.
    if (answer[0] == 'h') stretches_.back().held = true;
    else if (answer[0] != 'f') Stop();
#endif
}

void RunChain::Pop() {
    if (stretches_.empty()) return;
    const bool held = stretches_.back().held;
    stretches_.pop_back();
#ifdef TINTS_RUNPOOL_FORK
    if (!held) return;
    WireOut command;
    command.Put('x');
    const bool sent = SendMessage(link_, command.bytes);
    if (std::none_of(stretches_.begin(), stretches_.end(), [](const Stretch& s) { return s.held; })) {
        // The first held stretch's process leaves, and the chain with it.
        close(link_);
        link_ = -1;
        while (sent && waitpid(root_, nullptr, 0) < 0 && errno == EINTR) {
        }
        Stop();
    } else if (!sent) {
        Stop();
    }
#else
    (void)held;
#endif
}

RunChain::Ticket& RunChain::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        Drop();
        fd_ = other.fd_;
        jobs_ = std::move(other.jobs_);
        until_ = other.until_;
        other.fd_ = -1;
        other.jobs_.clear();
    }
    return *this;
}

void RunChain::Ticket::Drop() {
#ifdef TINTS_RUNPOOL_FORK
    if (fd_ >= 0) close(fd_);
#endif
    fd_ = -1;
    jobs_.clear();
}

RunChain::Ticket RunChain::Start(const std::vector<FingerToggle>& toggles, double until,
                                 std::vector<LevelRunJob> jobs, bool ahead) {
    Ticket ticket;
    ticket.jobs_ = std::move(jobs);
    ticket.until_ = until;
#ifdef TINTS_RUNPOOL_FORK
    if (root_ <= 0 || stretches_.empty() || ticket.jobs_.empty()) return ticket;
    const Stretch& now = stretches_.back();
    const bool inPlace = now.held && now.until == until && now.toggles.size() == toggles.size();
    WireOut command;
    command.Put('r');
    command.Put<uint8_t>(inPlace ? 1 : 0);
    command.Put<uint8_t>(ahead ? 1 : 0);
    command.Put(inPlace ? std::vector<FingerToggle>{} : toggles);
    command.Put(until);
    command.Put<uint64_t>(ticket.jobs_.size());
    for (const LevelRunJob& job : ticket.jobs_) command.Put(job);
    int fds[2];
    if (pipe(fds) != 0) return ticket;
    const bool sent = SendWithPipe(link_, command.bytes, fds[1]);
    close(fds[1]);
    if (sent) {
        ticket.fd_ = fds[0];
    } else {
        close(fds[0]);
        Stop();
    }
#else
    (void)toggles;
#endif
    return ticket;
}

std::vector<LevelRunResult> RunChain::Finish(Ticket& ticket) {
    const std::vector<LevelRunJob> jobs = std::move(ticket.jobs_);
    std::vector<LevelRunResult> out(jobs.size());
#ifdef TINTS_RUNPOOL_FORK
    std::string answer;
    const bool answered = ticket.fd_ >= 0 && ReadMessage(ticket.fd_, answer);
    ticket.Drop();
    if (answered) {
        WireIn in{answer};
        bool ok = in.Get<char>() == 'r' && in.Get<uint64_t>() == jobs.size() && in.ok;
        for (LevelRunResult& r : out) {
            if (!ok) break;
            const std::string text = in.String();
            if (!in.ok) ok = false;
            else if (!DeserializeResult(text, r)) {
                r = LevelRunResult{};
                r.error = "the run crashed";
            }
        }
        if (ok) {
            pool_.runs_ += static_cast<long>(jobs.size());
            return out;
        }
    }
    // No answer: the copy could not be had or crashed; the runs start from the start.
#endif
    ticket.Drop();
    return pool_.Run(base_, jobs);
}

std::vector<LevelRunResult> RunChain::Run(const std::vector<LevelRunJob>& jobs) {
    if (jobs.empty()) return {};
    if (stretches_.empty()) return pool_.Run(base_, jobs);
    const Stretch& now = stretches_.back();
    Ticket ticket = Start(now.toggles, now.until, jobs);
    return Finish(ticket);
}

}  // namespace tints
