// Headless runs as processes, as a script or the level tools start them, of the tints
// that TintsProcess.h names, in wall time.
// BM_HeadlessStartup plays one frame: exec, loading, the scene, the level's track, the
// frame and the exit. Counter shared_libraries: the shared objects the dynamic loader
// maps for it (as ldd lists them, the kernel's vdso left out).
// BM_HeadlessWholeLevel plays 60 s of level 30 by its stored solution, end screen and
// level-end save included. Counters: cpu_ms, the process's user and system time (load
// on a shared machine stretches the wall time, much less this), and x_real_time, the
// game seconds played per wall second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TintsProcess.h"

namespace {

namespace fs = std::filesystem;

// Runs exe with args; its standard output into `out` when given. The exit status.
// posix_spawn, not fork: copying this process's page tables would be timed too.
int Run(const std::string& exe, const std::vector<std::string>& args, bool traceLibraries, std::string* out,
        rusage* usage = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    std::string trace = "LD_TRACE_LOADED_OBJECTS=1";
    if (traceLibraries) env.push_back(trace.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[4096];
    for (ssize_t got; !failed && (got = read(fds[0], buf, sizeof buf)) > 0;)
        if (out) out->append(buf, static_cast<size_t>(got));
    close(fds[0]);
    if (failed) return -1;
    int status = 0;
    rusage ignored{};
    wait4(pid, &status, 0, usage ? usage : &ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SharedLibraries(const std::string& exe) {
    std::string listed;
    if (Run(exe, {}, true, &listed) != 0) return -1;
    int n = 0;
    for (size_t at = 0; at < listed.size();) {
        const size_t end = listed.find('\n', at);
        const std::string line = listed.substr(at, end - at);
        if (!line.empty() && line.find("linux-vdso") == std::string::npos) ++n;
        at = end == std::string::npos ? listed.size() : end + 1;
    }
    return n;
}

void BM_HeadlessStartup(benchmark::State& state) {
    const std::string exe = TintsExe();
    const fs::path data = fs::temp_directory_path() / ("tints-startup-bench-" + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(data, ec);
    const std::vector<std::string> args{"--headless", "--no-ads", "--level", std::to_string(state.range(0)),
                                        "--seconds", "0.001", "--data-dir", data.string()};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int code = Run(exe, args, false, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (code != 0) {
            state.SkipWithError((exe + " exited with " + std::to_string(code)).c_str());
            break;
        }
    }
    state.counters["shared_libraries"] = SharedLibraries(exe);
    fs::remove_all(data, ec);
}
BENCHMARK(BM_HeadlessStartup)->ArgName("level")->Arg(1)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond);

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

void BM_HeadlessWholeLevel(benchmark::State& state) {
    const std::string exe = TintsExe();
    const fs::path data = fs::temp_directory_path() / ("tints-level-bench-" + std::to_string(getpid()));
    std::error_code ec;
    constexpr double kGameSeconds = 60;
    const std::string solution = (fs::path(TINTS_SOURCE_DIR) / "assets" / "solutions" / "level_30.txt").string();
    const std::vector<std::string> args{"--headless", "--no-ads",   "--level",    "30",
                                        "--input",    solution,     "--seconds",  "60",
                                        "--data-dir", data.string()};
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        fs::remove_all(data, ec);  // every run starts from no save, as the first did
        fs::create_directories(data, ec);
        rusage usage{};
        const auto start = std::chrono::steady_clock::now();
        const int code = Run(exe, args, false, nullptr, &usage);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        wall += took;
        cpu += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        if (code != 0) {
            state.SkipWithError((exe + " exited with " + std::to_string(code)).c_str());
            break;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    if (runs > 0 && wall > 0) {
        state.counters["cpu_ms"] = cpu / runs * 1000;
        state.counters["x_real_time"] = kGameSeconds * runs / wall;
    }
    fs::remove_all(data, ec);
}
BENCHMARK(BM_HeadlessWholeLevel)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
