/*
 * Checks stored finger scripts by playing them. VerifyCommand reads the arguments, settles the
 * solutions folder and the level range, and hands both to VerifyLevels. That loads one script per
 * level, plays the loaded ones as jobs on a RunPool and turns each result into an outcome. The
 * command then prints the outcomes in level order and derives its exit code from the failures.
 */
#include "app/Verify.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/FingerScript.h"
#include "app/RunSession.h"
#include "app/Solver.h"
#include "content/LevelAssets.h"

namespace tints {

namespace fs = std::filesystem;

int LevelCount(const std::string& levelText) {
    int blocks = 1;
    for (char c : levelText)
        if (c == '#') ++blocks;
    // n separators make n + 1 blocks, and a level takes two of them: three '#' give 4 / 2 = 2
    // levels, four give 5 / 2 = 2, and a text without any gives 1 / 2 = 0.
    return blocks / 2;
}

fs::path SolutionPath(const fs::path& dir, int level) {
    char name[32];
    // %02d pads but never cuts: level 7 gives level_07.txt, level 123 gives level_123.txt.
    std::snprintf(name, sizeof name, "level_%02d.txt", level);
    return dir / name;
}

namespace {

// The toggles of a stored script; false with a message when it cannot be replayed.
bool LoadSolution(const fs::path& file, std::vector<FingerToggle>& toggles, std::string& error) {
    std::string text;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !ReadTextFile(file.string(), text)) {
        error = "no stored solution " + file.string();
        return false;
    }
    const FingerScriptResult parsed = ParseFingerScript(text);
    if (!parsed.ok()) {
        error = file.string() + ": " + parsed.error;
        return false;
    }
    for (const FingerEvent& e : parsed.script.events) {
        // A toggle holds just a time and whether the finger is down, so an event of another kind
        // fails the whole script. Toggles already added stay in the vector; the caller drops them
        // with the job.
        if (e.kind != FingerEvent::Kind::Down && e.kind != FingerEvent::Kind::Up) {
            error = file.string() + ": line " + std::to_string(e.line) +
                    ": a solution holds 'down' and 'up' lines only";
            return false;
        }
        toggles.push_back({e.time, e.kind == FingerEvent::Kind::Down});
    }
    return true;
}

}  // namespace

std::vector<VerifyOutcome> VerifyLevels(const Options& game, const fs::path& dir, int first, int last, int workers) {
    std::vector<VerifyOutcome> outcomes;
    std::vector<LevelRunJob> jobs;
    std::vector<size_t> jobOf;  // outcome index of each job
    for (int level = first; level <= last; ++level) {
        VerifyOutcome o;
        o.level = level;
        LevelRunJob job;
        job.level = level;
        // A level whose script cannot be loaded gets no job, but still an outcome, with passed
        // left false and the load error as its detail. Job and outcome indexes therefore drift
        // apart: for levels 1 to 3 with the script of 2 missing, jobOf is {0, 2}.
        if (LoadSolution(SolutionPath(dir, level), job.toggles, o.detail)) {
            // A solution proves the whole level: survived hits are allowed, the run
            // plays on to the completed state.
            job.hitEndsRun = false;
            job.untilLevelEnd = true;
            job.maxSeconds = 600;
            jobs.push_back(std::move(job));
            jobOf.push_back(outcomes.size());
        }
        outcomes.push_back(std::move(o));
    }
    RunPool pool(workers);
    const std::vector<LevelRunResult> results = pool.Run(game, jobs);
    for (size_t j = 0; j < jobs.size(); ++j) {
        VerifyOutcome& o = outcomes[jobOf[j]];
        const LevelRunResult& r = results[j];
        // Completing is not enough: the level played must also be the one asked for, or a script
        // could pass for the wrong level.
        o.passed = r.end == RunEnd::Completed && r.level == o.level;
        o.detail = DescribeEnd(r);
        if (r.end == RunEnd::Completed && r.level != o.level)
            o.detail = "the game played level " + std::to_string(r.level) + ": " + o.detail;
    }
    return outcomes;
}

int VerifyCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> own;
    Options game;
    std::string error;
    const char* usage = "usage: tints verify [--levels FILE] [--after-seq FILE] [--solutions DIR] [--level N] [--workers N]\n";
    if (!ParseToolArgs(args, {"--solutions", "--workers"}, {}, own, game, error)) {
        std::fprintf(stderr, "tints verify: %s\n%s", error.c_str(), usage);
        return 2;
    }
    fs::path dir;
    int workers = 0;
    for (const auto& [name, value] : own) {
        if (name == "--solutions") dir = value;
        if (name == "--workers") {
            workers = std::atoi(value.c_str());
            // atoi gives 0 for text that does not start with a number, so the lower bound rejects
            // that too. The default 0 remains only when the flag is absent.
            if (workers < 1 || workers > 256) {
                std::fprintf(stderr, "tints verify: --workers: '%s' is not a count from 1 to 256\n", value.c_str());
                return 2;
            }
        }
    }
    const content::LevelTexts texts = content::LoadLevelTexts(game.levelsFile, game.afterSeqFile, "");
    if (dir.empty()) {
        const fs::path assets = content::FindAssetsDir();
        if (assets.empty()) {
            std::fprintf(stderr, "tints verify: no assets folder found; give --solutions DIR\n%s", usage);
            return 2;
        }
        dir = assets / "solutions";
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "tints verify: --solutions: '%s' is not a folder\n", dir.string().c_str());
        return 2;
    }
    const int count = LevelCount(*texts.levels);
    int first = 1, last = count;
    if (game.level >= 1) first = last = game.level;
    // A chosen level sets both ends to the same number, so this is reached only for the full range
    // with a count of 0.
    if (last < first) {
        std::fprintf(stderr, "tints verify: the level text %s holds no level\n", texts.levelsFrom.c_str());
        return 1;
    }
    std::printf("verify: levels %d to %d of %s, solutions in %s\n", first, last, texts.levelsFrom.c_str(),
                dir.string().c_str());
    std::vector<VerifyOutcome> outcomes;
    {
        const InterruptGuard guard;
        outcomes = VerifyLevels(game, dir, first, last, workers);
        // An interrupt is answered before the tally, so levels that were cut short are not printed
        // as failures.
        if (InterruptGuard::Interrupted()) {
            std::fputs("tints verify: interrupted\n", stderr);
            return 130;
        }
    }
    int passed = 0, failed = 0;
    for (const VerifyOutcome& o : outcomes) {
        std::printf("level %2d: %s %s\n", o.level, o.passed ? "ok    " : "FAILED", o.detail.c_str());
        (o.passed ? passed : failed) += 1;
    }
    std::printf("verify: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}

}  // namespace tints
