// `tints solve --level N` on C cores, as a person runs it: a process of the tints built
// next to this bench (or the one TINTS_BENCH_TINTS names, such as an older build to
// compare with), held to the first C processors this bench may use, which is also how
// many runs the solver plays side by side. Wall time, since the search is spread over
// many processes; counters: runs, the runs the search took, and cpu_ms, the CPU time of
// the search and every process it forked (where the system lets a process count its
// child's task clock: a fork costs more the more cores the family is spread over, which
// wall time alone does not show). Levels 7, 18 and 25 are
// solved in well under the bound of 4,000 runs; level 30 is not, and its search stops
// there, the same fixed amount of work on every machine.
#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TintsProcess.h"

namespace {

namespace fs = std::filesystem;

// A task clock of pid and everything it will fork, as `perf stat -e task-clock` counts
// it; -1 where the system does not allow it. Usage that a process's parent would see
// (getrusage) misses the runs that the search ends with a kill.
int OpenTaskClock(pid_t pid) {
    for (const int kernelToo : {1, 0}) {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_SOFTWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_SW_TASK_CLOCK;
        attr.inherit = 1;
        attr.exclude_kernel = kernelToo ? 0 : 1;
        attr.exclude_hv = 1;
        const long fd = syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC);
        if (fd >= 0) return static_cast<int>(fd);
    }
    return -1;
}

void BM_Solve(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int cores = static_cast<int>(state.range(1));
    cpu_set_t allowed, mine;
    CPU_ZERO(&allowed);
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &mine);
            ++taken;
        }
    if (CPU_COUNT(&mine) < cores) {
        state.SkipWithError(("only " + std::to_string(CPU_COUNT(&allowed)) + " processors to run on").c_str());
        return;
    }
    const std::string exe = TintsExe();
    const fs::path out = fs::temp_directory_path() / ("tints-solve-bench-" + std::to_string(getpid()) + ".txt");
    long runs = 0;
    double cpuMs = 0;
    bool counted = true;
    for (auto _ : state) {
        int fds[2], go[2];
        if (pipe(fds) != 0 || pipe(go) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            // Waits until its clock is counting.
            close(go[1]);
            char c = 0;
            if (read(go[0], &c, 1) != 1) _exit(127);
            close(go[0]);
            sched_setaffinity(0, sizeof mine, &mine);
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            const std::string n = std::to_string(level);
            execl(exe.c_str(), exe.c_str(), "solve", "--level", n.c_str(), "--out", out.c_str(), "--seconds-limit",
                  "600", "--max-runs", "4000", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        close(go[0]);
        const int clock = OpenTaskClock(pid);
        if (write(go[1], "g", 1) != 1) {
        }
        close(go[1]);
        std::string said;
        char buf[512];
        for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(got));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        uint64_t ns = 0;
        if (clock >= 0 && read(clock, &ns, sizeof ns) == sizeof ns) cpuMs += ns / 1e6;
        else counted = false;
        if (clock >= 0) close(clock);
        // "solve: level 7 solved in 1.4 s (728 runs): ..." or "... not solved (time or
        // run limit reached after 9.5 s, 4000 runs); ..."
        size_t count = said.find(" runs");
        while (count != std::string::npos && count > 0 && std::isdigit(static_cast<unsigned char>(said[count - 1])))
            --count;
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1 || count == std::string::npos) {
            state.SkipWithError(("no search: " + said).c_str());
            break;
        }
        runs = std::atol(said.c_str() + count);
    }
    state.counters["runs"] = static_cast<double>(runs);
    if (counted && state.iterations() > 0) state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    std::error_code ec;
    fs::remove(out, ec);
}
BENCHMARK(BM_Solve)
    ->ArgNames({"level", "cores"})
    ->ArgsProduct({{7, 18, 25, 30}, {2, 8, 15}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The life of one run process, without the game: a parent with 3 MB of written heap (about
// what a held game has) forks a child that writes every eighth page of it and ends, and
// waits for it; one life at a time, the parent and child held to the first C processors.
// The same work costs more CPU the more cores the two may be spread over (on the
// development VM, 8 cores took 1.3 times the CPU of 2, and 2 cores 1.2 to 2 times that of
// 1), which bounds how much faster a search of such processes can get from 2 cores to 8.
// Counter cpu_us: CPU a life, parent and child, kernel included.
void BM_RunProcessLife(benchmark::State& state) {
    const int cores = static_cast<int>(state.range(0));
    cpu_set_t before, mine;
    CPU_ZERO(&before);
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof before, &before);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &mine);
            ++taken;
        }
    if (CPU_COUNT(&mine) < cores) {
        state.SkipWithError(("only " + std::to_string(CPU_COUNT(&before)) + " processors to run on").c_str());
        return;
    }
    sched_setaffinity(0, sizeof mine, &mine);
    constexpr size_t kBytes = size_t{3} << 20, kPage = 4096;
    std::vector<char> heap(kBytes, 1);
    const int clock = OpenTaskClock(0);  // this process and the children it forks from now on
    uint64_t startNs = 0;
    if (clock >= 0 && read(clock, &startNs, sizeof startNs) != sizeof startNs) startNs = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (size_t at = 0; at < kBytes; at += 8 * kPage) heap[at] = 2;
            _exit(0);
        }
        if (pid < 0) {
            state.SkipWithError("no fork");
            break;
        }
        waitpid(pid, nullptr, 0);
    }
    uint64_t endNs = 0;
    if (clock >= 0 && read(clock, &endNs, sizeof endNs) == sizeof endNs && state.iterations() > 0)
        state.counters["cpu_us"] = static_cast<double>(endNs - startNs) / 1e3 / static_cast<double>(state.iterations());
    if (clock >= 0) close(clock);
    sched_setaffinity(0, sizeof before, &before);
}
BENCHMARK(BM_RunProcessLife)->ArgName("cores")->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
