#include "app/Solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "app/RunSession.h"

namespace tints {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A decided stretch of the script: the toggles so far, the time up to which they are
// decided and where the finger is then.
struct Node {
    std::vector<FingerToggle> toggles;
    double until = 0;
    bool down = false;
    // Patterns that lived through the next window, best first; those not yet tried.
    struct Choice {
        std::vector<FingerToggle> add;
        bool downAfter = false;
    };
    std::vector<Choice> choices;
    size_t next = 0;
};

struct Pattern {
    std::vector<FingerToggle> add;
    bool downAfter = false;
};

// Keep the finger; change it at one moment of the window; or change it at the start
// and back at a later moment (a tap, or a short let-go). No change comes sooner than
// kMinGap after the last one: a press and release within one frame is no press.
constexpr double kMinGap = 0.1;

std::vector<Pattern> Patterns(double from, double window, int slots, bool down, double lastToggle) {
    std::vector<Pattern> out;
    const double step = window / slots;
    const double earliest = lastToggle + kMinGap;
    out.push_back({{}, down});
    for (int j = 0; j < slots; ++j)
        if (from + j * step >= earliest) out.push_back({{{from + j * step, !down}}, !down});
    if (from >= earliest)
        for (int j = 1; j < slots; ++j) out.push_back({{{from, !down}, {from + j * step, down}}, down});
    return out;
}

// How far a judged run got: the completing one beats every other. Distance, not time:
// a game that has not started lives for ever without getting anywhere.
double Progress(const LevelRunResult& r) { return r.end == RunEnd::Completed ? kInf : r.maxZ; }

class Search {
public:
    Search(const SolveSettings& s, RunPool& pool, Clock::time_point deadline)
        : s_(s), pool_(pool), deadline_(deadline) {
        // Guessing pays where cores would wait for a window's slowest lane: from 4.
        guessDepth_ = static_cast<size_t>(std::max(0, (pool.Workers() + 2) / 6));
    }

    enum class Outcome {
        Solved,     // report holds the solution
        Exhausted,  // every distinct state was tried: no wider search can do better
        Capped,     // some moment ran out of its share of states; a wider search may win
        TimeUp,
        Error,      // a run could not be played (Error())
    };

    // One depth-first search over the windows, trying at most `cap` states per moment.
    Outcome Run(bool hitEndsRun, bool eager, int cap, SolveReport& report) {
        hitEndsRun_ = hitEndsRun;
        eager_ = eager;
        seen_.clear();
        expanded_.clear();
        const Outcome outcome = Walk(cap, report);
        guesses_.clear();
        return outcome;
    }

    long Runs() const { return pool_.RunsStarted(); }

private:
    Outcome Walk(int cap, SolveReport& report) {
        LevelRunJob rules;
        rules.hitEndsRun = hitEndsRun_;
        rules.maxSeconds = s_.maxGameSeconds + 30;
        // Holds the game at the end of every node on the stack.
        RunChain chain(pool_, s_.game, rules);
        bool capped = false;
        Node root;
        root.toggles.push_back({s_.firstTouch, true});
        root.until = s_.firstTouch;
        root.down = true;
        chain.Push(root.toggles, root.until);
        if (Expand(chain, root, report)) return Outcome::Solved;
        if (!error_.empty()) return Outcome::Error;
        std::vector<Node> stack;
        stack.push_back(std::move(root));
        while (!stack.empty()) {
            if (OutOfBudget()) return Outcome::TimeUp;
            Node& top = stack.back();
            if (top.next >= top.choices.size()) {
                // Every guess lies below the node left.
                guesses_.clear();
                stack.pop_back();
                chain.Pop();
                continue;
            }
            const Node::Choice& c = top.choices[top.next++];
            Node child;
            child.toggles = top.toggles;
            child.toggles.insert(child.toggles.end(), c.add.begin(), c.add.end());
            child.until = top.until + s_.window;
            child.down = c.downAfter;
            if (child.until > s_.maxGameSeconds) continue;
            if (++expanded_[WindowIndex(child.until)] > cap) {
                capped = true;
                continue;
            }
            chain.Push(child.toggles, child.until);
            if (Expand(chain, child, report)) return Outcome::Solved;
            if (!error_.empty()) return Outcome::Error;
            stack.push_back(std::move(child));
        }
        return capped ? Outcome::Capped : Outcome::Exhausted;
    }

    // The runs that judge the window after a node: each pattern with the finger kept or
    // changed at the window's end.
    std::vector<LevelRunJob> JobsOf(const Node& node, const std::vector<Pattern>& patterns) const {
        const double end = node.until + s_.window;
        const double horizon = end + s_.lookAhead;
        std::vector<LevelRunJob> jobs;
        for (const Pattern& p : patterns) {
            for (int flip = 0; flip < 2; ++flip) {
                LevelRunJob job;
                job.toggles = node.toggles;
                job.toggles.insert(job.toggles.end(), p.add.begin(), p.add.end());
                if (flip) job.toggles.push_back({end, !p.downAfter});
                job.checkpoint = end;
                job.horizon = horizon;
                job.hitEndsRun = hitEndsRun_;
                job.maxSeconds = s_.maxGameSeconds + 30;
                jobs.push_back(std::move(job));
            }
        }
        return jobs;
    }

    std::vector<Pattern> PatternsOf(const Node& node) const {
        const double lastToggle = node.toggles.empty() ? -kInf : node.toggles.back().time;
        return Patterns(node.until, s_.window, s_.slots, node.down, lastToggle);
    }

    // The search most often keeps the finger as it is through a window. With cores to
    // spare, the windows after a node along that path are judged while the node's own
    // window is: a guess whose node the search then reaches gives its runs at once, and
    // the others are dropped. The results, and the runs counted, are what the search
    // would have had without guessing.
    struct Guess {
        Node node;
        RunChain::Ticket ticket;
    };
    static bool SameNode(const Node& a, const Node& b) {
        if (a.until != b.until || a.down != b.down || a.toggles.size() != b.toggles.size()) return false;
        for (size_t i = 0; i < a.toggles.size(); ++i)
            if (a.toggles[i].time != b.toggles[i].time || a.toggles[i].down != b.toggles[i].down) return false;
        return true;
    }

    RunChain::Ticket StartWindow(RunChain& chain, const Node& node, std::vector<LevelRunJob> jobs) {
        if (!guesses_.empty() && SameNode(guesses_.front().node, node)) {
            RunChain::Ticket ticket = std::move(guesses_.front().ticket);
            guesses_.pop_front();
            return ticket;
        }
        guesses_.clear();
        return chain.Start(node.toggles, node.until, std::move(jobs));
    }

    void StartGuesses(RunChain& chain, const Node& node) {
        if (!chain.Runs()) return;
        while (guesses_.size() < guessDepth_) {
            const Node& from = guesses_.empty() ? node : guesses_.back().node;
            Node next;
            next.toggles = from.toggles;
            next.until = from.until + s_.window;
            next.down = from.down;
            if (next.until > s_.maxGameSeconds) return;
            std::vector<LevelRunJob> jobs = JobsOf(next, PatternsOf(next));
            RunChain::Ticket ticket = chain.Start(next.toggles, next.until, std::move(jobs), true);
            guesses_.push_back(Guess{std::move(next), std::move(ticket)});
        }
    }

    // Judges every pattern of the window after node, whose game is the chain's newest;
    // fills node.choices. True when one of the runs completed the level.
    bool Expand(RunChain& chain, Node& node, SolveReport& report) {
        ++report.steps;
        const double end = node.until + s_.window;
        const std::vector<Pattern> patterns = PatternsOf(node);
        RunChain::Ticket ticket = StartWindow(chain, node, JobsOf(node, patterns));
        StartGuesses(chain, node);
        // Every job begins with the node's toggles: each goes on from a copy of its game.
        const std::vector<LevelRunJob> jobs = ticket.Jobs();
        const std::vector<LevelRunResult> results = chain.Finish(ticket);
        report.runs = Runs();

        struct Scored {
            size_t pattern;
            bool alive;  // lived to the horizon with one of the two continuations
            int hits;    // fewest lives lost (only a search that allows hits sees any)
            double reach;
            uint64_t fingerprint;
        };
        std::vector<Scored> lived;
        for (size_t i = 0; i < patterns.size(); ++i) {
            Scored sc{i, false, 1 << 20, -1, 0};
            bool throughWindow = false;
            for (int flip = 0; flip < 2; ++flip) {
                const size_t k = i * 2 + flip;
                const LevelRunResult& r = results[k];
                if (r.end == RunEnd::Completed) {
                    report.solved = true;
                    report.script = jobs[k].toggles;
                    // Toggles after the award change nothing; the script ends with the level.
                    while (!report.script.empty() && report.script.back().time > r.time) report.script.pop_back();
                    report.result = r;
                    return true;
                }
                if (r.end == RunEnd::Error) {
                    error_ = r.error.empty() ? "a run could not be played" : r.error;
                    return false;
                }
                NoteFurthest(r, jobs[k].toggles, report);
                sc.alive = sc.alive || r.end == RunEnd::Alive;
                sc.hits = std::min(sc.hits, r.hits);
                sc.reach = std::max(sc.reach, Progress(r));
                if (r.hasFingerprint) {
                    throughWindow = true;
                    sc.fingerprint = r.fingerprint;
                }
            }
            if (throughWindow) lived.push_back(sc);
        }
        // Alive first, then the fewest hits; among the living a calm search takes the
        // fewest finger changes (it does not chase every arch: the speed they give makes
        // what follows harder) and an eager one the furthest; among the doomed the one
        // that got furthest; then pattern order.
        std::stable_sort(lived.begin(), lived.end(), [&](const Scored& a, const Scored& b) {
            if (a.alive != b.alive) return a.alive;
            if (a.hits != b.hits) return a.hits < b.hits;
            const size_t ta = patterns[a.pattern].add.size(), tb = patterns[b.pattern].add.size();
            if (a.alive && !eager_ && ta != tb) return ta < tb;
            if (a.reach != b.reach) return a.reach > b.reach;
            return ta < tb;
        });
        const long window = WindowIndex(end);
        for (const Scored& a : lived) {
            if (!seen_.insert({window, a.fingerprint}).second) continue;
            node.choices.push_back({patterns[a.pattern].add, patterns[a.pattern].downAfter});
        }
        return false;
    }

    bool OutOfBudget() const {
        return InterruptGuard::Interrupted() || Clock::now() >= deadline_ ||
               (s_.maxRuns > 0 && Runs() >= s_.maxRuns);
    }

    long WindowIndex(double t) const { return std::lround((t - s_.firstTouch) / s_.window); }

    void NoteFurthest(const LevelRunResult& r, const std::vector<FingerToggle>& toggles, SolveReport& report) {
        if (r.end != RunEnd::Failed && r.end != RunEnd::Prompt && r.end != RunEnd::TimedOut) return;
        if (!haveFurthest_ || r.maxZ > report.result.maxZ + 1e-4f) {
            haveFurthest_ = true;
            report.result = r;
            report.script = toggles;
        }
    }

public:
    const std::string& Error() const { return error_; }

private:
    const SolveSettings& s_;
    RunPool& pool_;
    Clock::time_point deadline_;
    bool hitEndsRun_ = true;
    bool eager_ = false;
    bool haveFurthest_ = false;
    std::set<std::pair<long, uint64_t>> seen_;
    std::map<long, int> expanded_;
    std::deque<Guess> guesses_;
    size_t guessDepth_ = 0;
    std::string error_;
};

bool ParseSeconds(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out) && out > 0;
}

}  // namespace

bool ParseToolArgs(const std::vector<std::string>& args, const std::vector<std::string>& ownFlags,
                   const std::vector<std::string>& ownSwitches, std::vector<std::pair<std::string, std::string>>& own,
                   Options& options, std::string& error) {
    static const std::vector<std::string> gameFlags = {"--level", "--levels", "--after-seq", "--seed", "--dt"};
    std::vector<std::string> game = {"--headless", "--no-ads"};
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (const size_t eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const bool isSwitch = std::find(ownSwitches.begin(), ownSwitches.end(), name) != ownSwitches.end();
        const bool isOwn = isSwitch || std::find(ownFlags.begin(), ownFlags.end(), name) != ownFlags.end();
        const bool isGame = std::find(gameFlags.begin(), gameFlags.end(), name) != gameFlags.end();
        if (!isOwn && !isGame) {
            error = name.rfind("-", 0) == 0 ? "unknown option '" + name + "'" : "unexpected argument '" + name + "'";
            return false;
        }
        if (isSwitch) {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            value = "1";
        } else if (!inlineValue) {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (isOwn) {
            for (const auto& [n, v] : own) {
                if (n == name) {
                    error = name + " is given twice";
                    return false;
                }
            }
            if (value.empty()) {
                error = name + " needs a value";
                return false;
            }
            own.emplace_back(name, value);
        } else {
            game.push_back(name);
            game.push_back(value);
        }
    }
    const ParseResult parsed = ParseCommandLine(game);
    if (!parsed.ok()) {
        error = parsed.error;
        return false;
    }
    options = parsed.options;
    for (const std::string* file : {&options.levelsFile, &options.afterSeqFile}) {
        std::string text;
        if (!file->empty() && !ReadTextFile(*file, text)) {
            error = "cannot read '" + *file + "'";
            return false;
        }
    }
    return true;
}

SolveReport SolveLevel(const SolveSettings& settings) {
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline =
        started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.secondsLimit));
    RunPool pool(settings.workers);
    SolveReport report;
    Search search(settings, pool, deadline);
    using Outcome = Search::Outcome;
    // Clean runs first: a survived hit is accepted only where the level allows no clean
    // run at that width. Two orders of trying (calm and eager) each get their turn, as
    // each wins levels the other finds hard. Each round tries four times more states per
    // moment, until a search has seen every distinct state or time runs out.
    bool cleanDone = false, anyDone = false;
    Outcome last = Outcome::Capped;
    const auto describe = [](Outcome o) {
        switch (o) {
            case Outcome::Solved: return "solved";
            case Outcome::Exhausted: return "every distinct state tried";
            case Outcome::Capped: return "not found";
            case Outcome::TimeUp: return "time or run limit reached";
            case Outcome::Error: return "error";
        }
        return "?";
    };
    for (int cap = std::max(1, settings.statesPerMoment); !anyDone; cap = std::min(cap * 4, 1 << 28)) {
        for (const bool clean : {true, false}) {
            for (const bool eager : {false, true}) {
                if (clean ? cleanDone : anyDone) continue;
                last = search.Run(clean, eager, cap, report);
                if (settings.progress)
                    std::fprintf(stderr, "solve: %s %s search, %d states per moment: %s; furthest: %s\n",
                                 eager ? "eager" : "calm", clean ? "clean" : "hits-allowed", cap, describe(last),
                                 DescribeEnd(report.result).c_str());
                if (last == Outcome::Solved) report.hitsAllowed = !clean;
                if (last == Outcome::Exhausted) (clean ? cleanDone : anyDone) = true;
                if (last == Outcome::Solved || last == Outcome::TimeUp || last == Outcome::Error) break;
            }
            if (last == Outcome::Solved || last == Outcome::TimeUp || last == Outcome::Error) break;
        }
        if (last == Outcome::Solved || last == Outcome::TimeUp || last == Outcome::Error) break;
    }
    report.interrupted = InterruptGuard::Interrupted();
    report.exhausted = !report.solved && anyDone;
    if (last == Outcome::Error) {
        report.result.end = RunEnd::Error;
        report.result.error = search.Error();
    }
    report.runs = search.Runs();
    report.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    return report;
}

std::string SolutionText(const SolveSettings& settings, const SolveReport& report, const std::string& scriptFile) {
    const Options& g = settings.game;
    std::string s;
    s += "# tints solution: level " + std::to_string(g.level);
    if (!g.levelsFile.empty()) s += " of " + g.levelsFile;
    s += "\n# result: " + DescribeEnd(report.result) + "\n";
    s += "# found by tints solve";
    if (report.hitsAllowed) s += " (no run without a hit was found)";
    s += "\n";
    s += "# replay: tints --headless --no-ads --level " + std::to_string(g.level);
    if (!g.levelsFile.empty()) s += " --levels " + g.levelsFile;
    if (!g.afterSeqFile.empty()) s += " --after-seq " + g.afterSeqFile;
    if (g.seed != 1) s += " --seed " + std::to_string(g.seed);
    s += " --input " + (scriptFile.empty() ? std::string("FILE") : scriptFile) + "\n";
    s += FingerLines(report.script);
    return s;
}

int SolveCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> own;
    SolveSettings settings;
    std::string error;
    if (!ParseToolArgs(args, {"--out", "--seconds-limit", "--max-runs", "--workers"}, {"--progress"}, own,
                       settings.game, error)) {
        std::fprintf(stderr,
                     "tints solve: %s\nusage: tints solve --level N [--levels FILE] [--after-seq FILE] --out FILE "
                     "[--seconds-limit S] [--max-runs N] [--workers N] [--progress]\n",
                     error.c_str());
        return 2;
    }
    std::string out;
    for (const auto& [name, value] : own) {
        if (name == "--out") out = value;
        if (name == "--seconds-limit" && !ParseSeconds(value, settings.secondsLimit)) {
            std::fprintf(stderr, "tints solve: --seconds-limit: '%s' is not a time above 0 seconds\n", value.c_str());
            return 2;
        }
        if (name == "--max-runs") {
            settings.maxRuns = std::atol(value.c_str());
            if (settings.maxRuns < 1 || value.find_first_not_of("0123456789") != std::string::npos) {
                std::fprintf(stderr, "tints solve: --max-runs: '%s' is not a count of 1 or more\n", value.c_str());
                return 2;
            }
        }
        if (name == "--workers") {
            settings.workers = std::atoi(value.c_str());
            if (settings.workers < 1 || settings.workers > 256) {
                std::fprintf(stderr, "tints solve: --workers: '%s' is not a count from 1 to 256\n", value.c_str());
                return 2;
            }
        }
        if (name == "--progress") settings.progress = true;
    }
    if (settings.game.level < 1) {
        std::fputs("tints solve: --level N is needed (the level to solve)\n", stderr);
        return 2;
    }
    if (out.empty()) {
        std::fputs("tints solve: --out FILE is needed (where the script goes)\n", stderr);
        return 2;
    }
    // Better told now than after the search; the probe leaves no empty file behind.
    std::error_code ec;
    const bool existed = std::filesystem::exists(out, ec);
    if (std::FILE* probe = std::fopen(out.c_str(), "ab")) {
        std::fclose(probe);
        if (!existed) std::filesystem::remove(out, ec);
    } else {
        std::fprintf(stderr, "tints solve: --out: cannot write '%s'\n", out.c_str());
        return 2;
    }

    SolveReport report;
    {
        const InterruptGuard guard;
        report = SolveLevel(settings);  // its run folders are gone when it returns
    }
    const std::string level = "level " + std::to_string(settings.game.level);
    if (report.interrupted && !report.solved) {
        std::fprintf(stderr, "tints solve: %s: interrupted after %.1f s and %ld runs; nothing written\n", level.c_str(),
                     report.wallSeconds, report.runs);
        return 130;
    }
    if (report.result.end == RunEnd::Error && !report.solved) {
        std::fprintf(stderr, "tints solve: %s: %s\n", level.c_str(), report.result.error.c_str());
        return 1;
    }
    if (!report.solved) {
        if (settings.progress)
            std::fprintf(stderr, "solve: the furthest script:\n%s", FingerLines(report.script).c_str());
        std::printf("solve: %s not solved (%s after %.1f s, %ld runs); the search ended at: %s\n", level.c_str(),
                    report.exhausted ? "every distinct path tried" : "time or run limit reached", report.wallSeconds,
                    report.runs, DescribeEnd(report.result).c_str());
        return 1;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << SolutionText(settings, report, out);
    file.close();
    if (!file) {
        std::fprintf(stderr, "tints solve: --out: cannot write '%s'\n", out.c_str());
        return 1;
    }
    std::printf("solve: %s solved in %.1f s (%ld runs%s): %s; script in %s\n", level.c_str(), report.wallSeconds,
                report.runs, report.hitsAllowed ? ", with survived hits" : "", DescribeEnd(report.result).c_str(),
                out.c_str());
    return 0;
}

}  // namespace tints
