// The level tools on the real game scene: solve finds finger scripts for levels a
// designer writes, reports a level that cannot be won with where the search ended, and
// verify replays stored scripts and names the level whose script no longer wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/FingerScript.h"
#include "app/LevelPlay.h"
#include "app/LevelRun.h"
#include "app/Solver.h"
#include "app/Verify.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tints {
namespace {

namespace fs = std::filesystem;

class LevelToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("tints-solver-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "solutions");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The level under test is level 3 of its text: levels 1 and 2 carry the scene's
    // tutorial markers, which belong to the shipped first levels.
    fs::path WriteLevels(const std::string& rows) {
        const fs::path file = dir_ / "levels.txt";
        std::ofstream(file, std::ios::binary) << "A#r1/f1#B#r1/f1#Designed level#" << rows << "#";
        return file;
    }

    static Options Game(const fs::path& levels) {
        Options o;
        o.headless = true;
        o.noAds = true;
        o.levelsFile = levels.string();
        o.level = 3;
        return o;
    }

    void WriteSolution(const std::string& text) {
        std::ofstream(SolutionPath(dir_ / "solutions", 3), std::ios::binary) << text;
    }

    // Runs `tints verify ARGS` and returns its standard output.
    std::string Verify(const std::vector<std::string>& args, int& exitCode) {
        ::testing::internal::CaptureStdout();
        exitCode = VerifyCommand(args);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    fs::path dir_;
};

// Every idea a level text offers once: centre and side blocks, split lanes, a gate, a
// centre road, coins, a ramp over a gap, an arch and a trampoline row.
constexpr const char* kDesignedRows = "r1/r1/r1;1e;2l/r2/r2-1/r1;3/r3/r3-1;c3/r1;s1/g1/r1;a/t2c/r1/f1";

TEST_F(LevelToolsTest, SolvesADesignedLevelAndVerifyAcceptsTheScript) {
    const fs::path levels = WriteLevels(kDesignedRows);
    SolveSettings settings;
    settings.game = Game(levels);
    // A bound on work, not on time: the search goes the same way on a loaded machine or
    // under a sanitizer, only slower. It needs about 600 runs.
    settings.maxRuns = 4000;
    settings.secondsLimit = 1e6;
    const SolveReport report = SolveLevel(settings);
    ASSERT_TRUE(report.solved) << DescribeEnd(report.result);
    EXPECT_EQ(report.result.end, RunEnd::Completed);
    EXPECT_EQ(report.result.reward.rfind("fin_", 0), 0u) << report.result.reward;
    EXPECT_EQ(report.result.savedLevel, 4);
    EXPECT_EQ(report.result.hits, 0);

    // The file is an --input script whose header names the level and the result.
    const std::string text = SolutionText(settings, report);
    EXPECT_EQ(text.rfind("# tints solution: level 3", 0), 0u) << text;
    EXPECT_NE(text.find("# result: reward landing on fin_"), std::string::npos) << text;
    const FingerScriptResult parsed = ParseFingerScript(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_EQ(parsed.script.events.size(), report.script.size());
    EXPECT_EQ(parsed.script.events.front().kind, FingerEvent::Kind::Down);

    WriteSolution(text);
    const std::vector<VerifyOutcome> outcomes = VerifyLevels(Game(levels), dir_ / "solutions", 3, 3);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].passed) << outcomes[0].detail;
}

TEST_F(LevelToolsTest, ALevelThatCannotBeWonIsReportedWithWhereTheSearchEnded) {
    // A centre block inside a gate: no sideways position passes both. One such wall
    // costs the one life a run may lose; the second ends every run.
    const fs::path levels = WriteLevels("r1/r1;1;3/r1/r1;1;3/r1/r1/f1");
    SolveSettings settings;
    settings.game = Game(levels);
    // Past the first wall (with a hit) the paths are too many to try them all: the
    // search ends at its work bound and says where it got to. A bound in runs, not in
    // seconds, so the search goes the same way on any machine.
    settings.maxRuns = 1000;
    settings.secondsLimit = 1e6;
    const SolveReport report = SolveLevel(settings);
    EXPECT_FALSE(report.solved);
    EXPECT_EQ(report.result.end, RunEnd::Failed);
    EXPECT_EQ(report.result.cause.rfind("obstacle obstacle_", 0), 0u) << report.result.cause;
    // The second wall stands at z 60 (rows of 20 from z -10, the wall in the middle of row 4).
    EXPECT_GT(report.result.z, 50);
    EXPECT_LT(report.result.z, 62);
    EXPECT_NE(DescribeEnd(report.result).find("at z "), std::string::npos);

    // The command says so and exits 1, writing no script.
    const fs::path out = dir_ / "never.txt";
    ::testing::internal::CaptureStdout();
    const int code = SolveCommand(
        {"--level", "3", "--levels", levels.string(), "--out", out.string(), "--max-runs", "300"});
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("not solved"), std::string::npos) << said;
    EXPECT_NE(said.find("obstacle obstacle_"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(LevelToolsTest, VerifyNamesTheLevelWhoseScriptNoLongerWins) {
    const fs::path levels = WriteLevels(kDesignedRows);
    const std::vector<std::string> args = {"--levels", levels.string(), "--solutions", (dir_ / "solutions").string(),
                                           "--level", "3"};
    int code = 0;

    // No script at all.
    std::string said = Verify(args, code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("level  3: FAILED no stored solution"), std::string::npos) << said;
    EXPECT_NE(said.find("verify: 0 passed, 1 failed"), std::string::npos) << said;

    // A script that holds all the way survives the centre block of row 3 with its one
    // life and falls through the hole of the split lanes after it.
    WriteSolution("# wrong\n0.25 down\n");
    said = Verify(args, code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("level  3: FAILED fall off the track at z "), std::string::npos) << said;

    // A script the finger player cannot read names its line.
    WriteSolution("0.25 down\nlater up\n");
    said = Verify(args, code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("line 2"), std::string::npos) << said;
}

// The solver's chain holds the game at the end of each stretch of a search path and
// plays jobs on from there; what it gives must be what a run from the start gives, at
// every depth, across the stretches that get no process of their own, after going
// back and taking another way, with toggles inside a stretch and right on its end.
TEST_F(LevelToolsTest, AChainPlaysOnAsARunFromTheStartWould) {
    // Roads, coins and an arch: any finger lives long, so every stretch has a game.
    const fs::path levels = WriteLevels("r1/r1/r1;c3/r1/r1;a/r1/r1;c3/r1/r1/r1/r1/r1/r1/f1");
    RunPool pool(4);
    LevelRunJob rules;
    rules.hitEndsRun = false;  // a hit does not end the path: deeper stretches stay alive
    rules.maxSeconds = 60;
    RunChain chain(pool, Game(levels), rules);
    std::vector<FingerToggle> path;
    double until = 0;
    // Stretch i ends at 0.25 + 0.5 i; `at` places a toggle within it (-1: none).
    const auto push = [&](double at) {
        until = path.empty() ? 0.25 : until + 0.5;
        if (path.empty()) path.push_back({0.25, true});
        else if (at >= 0) path.push_back({until - 0.5 + at, !path.back().down});
        chain.Push(path, until);
    };
    // Jobs that go on from a stretch ending at `end` with the path's toggles.
    const auto jobsFrom = [&](double end) {
        std::vector<LevelRunJob> jobs;
        for (double flip : {-1.0, 0.0, 0.3}) {
            LevelRunJob job = rules;
            job.toggles = path;
            if (flip >= 0) job.toggles.push_back({end + flip, !path.back().down});
            job.checkpoint = end + 0.5;
            job.horizon = end + 2;
            jobs.push_back(job);
        }
        return jobs;
    };
    const auto same = [&](const std::vector<LevelRunResult>& got, const std::vector<LevelRunJob>& jobs,
                          const std::string& where) {
        const std::vector<LevelRunResult> fresh = pool.Run(Game(levels), jobs);
        ASSERT_EQ(got.size(), jobs.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(SerializeResult(got[i]), SerializeResult(fresh[i]))
                << where << ", depth " << chain.Depth() << ", job " << i << ":\n"
                << FingerLines(jobs[i].toggles);
            EXPECT_TRUE(fresh[i].hasFingerprint) << where << ", depth " << chain.Depth();
        }
    };
    const auto check = [&](const std::string& where) {
        // Runs started ahead, on stretches not pushed yet with the finger kept: one taken
        // after the newest stretch's, one dropped unread, which counts no runs.
        const std::vector<LevelRunJob> aheadJobs = jobsFrom(until + 0.5);
        RunChain::Ticket ahead = chain.Start(path, until + 0.5, aheadJobs, true);
        chain.Start(path, until + 1, jobsFrom(until + 1), true).Drop();
        const long runs = pool.RunsStarted();
        const std::vector<LevelRunJob> jobs = jobsFrom(until);
        same(chain.Run(jobs), jobs, where);
        same(chain.Finish(ahead), aheadJobs, where + ", a stretch ahead");
        EXPECT_EQ(pool.RunsStarted(), runs + 4 * 3) << where;
    };
    // Toggles within a stretch (0.2 in), on its start (0: on the end of the one before,
    // where the held game stopped) or none.
    const double first[] = {-1, 0.2, -1, 0, 0.2, -1, -1, 0.2, 0, -1, 0.2, -1};
    for (double at : first) {
        push(at);
        check("going deeper");
    }
    while (chain.Depth() > 5) {
        chain.Pop();
        until -= 0.5;
        path.erase(std::remove_if(path.begin(), path.end(), [&](const FingerToggle& t) { return t.time >= until; }),
                   path.end());
    }
    for (double at : {0.0, -1.0, 0.2, -1.0, 0.0}) {
        push(at);
        check("another way");
    }
}

// Ctrl-C in the middle of a search: the command stops its runs, removes their folders,
// writes no script and exits 130. The search runs in a child process with its own
// temporary folder, so what it leaves behind can be seen.
TEST_F(LevelToolsTest, AnInterruptedSearchLeavesNothingBehind) {
#if defined(__SANITIZE_THREAD__)
    // The search starts threads in a child forked from this threaded process, which
    // ThreadSanitizer's runtime does not support (the child can hang in it).
    GTEST_SKIP() << "fork of a threaded process under ThreadSanitizer";
#endif
    const fs::path levels = WriteLevels("r1/r1;1;3/r1/r1;1;3/r1/r1/f1");
    const fs::path tmp = dir_ / "tmp", out = dir_ / "never.txt";
    fs::create_directories(tmp);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::_exit(SolveCommand({"--level", "3", "--levels", levels.string(), "--out", out.string(), "--max-runs",
                              "100000000", "--seconds-limit", "600"}));
    }
    const auto runFolders = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(tmp)) n += e.path().filename().string().rfind("tints-runs-", 0) == 0;
        return n;
    };
    // Once its run folder is there the search is under way; give it runs in flight.
    for (int i = 0; i < 400 && runFolders() == 0; ++i) ::usleep(50000);
    ::usleep(300000);
    ASSERT_EQ(runFolders(), 1);
    ::kill(child, SIGINT);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++i) ::usleep(50000);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the search went on after the interrupt";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(runFolders(), 0);
    EXPECT_FALSE(fs::exists(out));
}

TEST(LevelToolsArgs, BadArgumentsExitWith2) {
    const std::vector<std::vector<std::string>> solveCases = {
        {},                                              // no level, no --out
        {"--level", "3"},                                // no --out
        {"--out", "x.txt"},                              // no level
        {"--level", "0", "--out", "x.txt"},              // not a level
        {"--level", "3", "--out", "x.txt", "--fps", "30"},  // a flag of the window
        {"--level", "3", "--out", "x.txt", "--seconds-limit", "soon"},
        {"--level", "3", "--out", "x.txt", "--max-runs", "0"},
        {"--level", "3", "--out", "x.txt", "--levels", "/nonexistent/levels.txt"},
        {"--level", "3", "--out", "/nonexistent/dir/x.txt"},
        {"--level", "3", "--out"},                       // flag without its value
        {"3"},
    };
    for (const std::vector<std::string>& args : solveCases) {
        ::testing::internal::CaptureStderr();
        const int code = SolveCommand(args);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << ::testing::PrintToString(args);
        EXPECT_NE(said.find("tints solve: "), std::string::npos) << said;
    }
    const std::vector<std::vector<std::string>> verifyCases = {
        {"--workers", "0"},
        {"--solutions", "/nonexistent/solutions"},
        {"--out", "x.txt"},
    };
    for (const std::vector<std::string>& args : verifyCases) {
        ::testing::internal::CaptureStderr();
        const int code = VerifyCommand(args);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << ::testing::PrintToString(args);
        EXPECT_NE(said.find("tints verify: "), std::string::npos) << said;
    }
}

TEST(LevelToolsArgs, LevelCountFollowsTheBlocksOfTheText) {
    EXPECT_EQ(LevelCount("label#r1/f1#label#r1/f1#"), 2);  // final '#': 5 blocks
    EXPECT_EQ(LevelCount("label#r1/f1#label#r1/f1"), 2);   // without: 4 blocks
    EXPECT_EQ(LevelCount("only a label"), 0);
    EXPECT_EQ(SolutionPath("s", 7), fs::path("s") / "level_07.txt");
    EXPECT_EQ(SolutionPath("s", 123), fs::path("s") / "level_123.txt");
}

}  // namespace
}  // namespace tints
