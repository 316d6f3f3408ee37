// `tints solve --level N` on C cores, as a person runs it: a process of the tints built
// next to this bench (or the one TINTS_BENCH_TINTS names, such as an older build to
// compare with), held to the first C processors this bench may use, which is also how
// many runs the solver plays side by side. Wall time, since the search is spread over
// many processes; counter runs: the runs the search took. Levels 7, 18 and 25 are
// solved in well under the bound of 4,000 runs; level 30 is not, and its search stops
// there, the same fixed amount of work on every machine.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TintsProcess.h"

namespace {

namespace fs = std::filesystem;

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
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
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
        std::string said;
        char buf[512];
        for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(got));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
    std::error_code ec;
    fs::remove(out, ec);
}
BENCHMARK(BM_Solve)
    ->ArgNames({"level", "cores"})
    ->ArgsProduct({{7, 18, 25, 30}, {2, 8, 15}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
