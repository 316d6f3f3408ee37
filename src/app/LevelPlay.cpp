/*
 * Plays one level in this process, frame by frame, and works out when and how the run ended. Log
 * lines caught by LogWatch are joined with state read from GameManager: the log names obstacles
 * and the reward block, the manager gives lives, position and the game-over state. LevelPlay::Play
 * can stop ahead of a given game time and be called again, since its progress sits in members. The
 * text helpers turn toggles and results into readable lines, or into key-value text that another
 * process can read back.
 */
#include "app/LevelPlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/GameManager.h"
#include "platform/PreferenceStore.h"

namespace tints {

namespace {

// After the completed state, how long the reward routine may still take to name the
// block (it waits, then looks for a few seconds).
constexpr double kRewardLineWait = 10;

// snprintf cuts the text at 39 characters, so a huge value in a "%.1f" format is shortened instead
// of overrunning the buffer.
std::string Number(double v, const char* format = "%g") {
    char buf[40];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// substr stops at the end of a shorter text, which then compares unequal, so no length test is
// needed.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The object name in "obstHit: NAME -fDist 12.5".
std::string HitName(std::string_view line, std::string_view label) {
    // The cut is made at the last marker: "obstHit: Box -fDist 12.5" gives "Box". Without a marker
    // the whole rest is the name.
    std::string_view rest = line.substr(label.size());
    if (const size_t cut = rest.rfind(" -fDist "); cut != std::string_view::npos) rest = rest.substr(0, cut);
    return std::string(rest);
}

// FNV-1a over whole numbers.
struct Fingerprint {
    uint64_t h = 1469598103934665603ull;
    // A value goes in as eight bytes, lowest first, whatever its type, so true and 1 leave the
    // same mark; fields are told apart by their place in the order of the calls.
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
    // Two fingerprints compare meaningfully when both come from this same order of Add calls;
    // adding or moving a field changes the value for an unchanged game state.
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
    // From two loops on, the count no longer sets runs apart: 2 and 5 both go in as 2.
    f.Add(std::min(gm.loopsFinished, 2));
    f.Add(gm.forceCenter);
    f.Add(gm.isNoLoopClose);
    f.Add(gm.sineColor > 0);
    f.Add(gm.crossSide);
    f.Add(gm.aflVar);
    f.Add(gm.targetPos1);
    // An empty reference adds nothing instead of being followed.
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
    // A timer that has run out is clamped, so -0.5 and -3 both go in as -10 thousandths and match.
    f.Add(std::fmax(gm.noHit_Timer, -0.01f));
    f.Add(gm.tempObst);
    f.Add(gm.MoveSpeed);
    f.Add(gm.move_targetSpeed);
    f.Add(gm.moveBoost);
    f.Add(gm.ar_MissCount);
    return f.h;
}

// Why the run ended in this frame with a lost life.
std::string HitCause(const GameManager& gm, const LogWatch& watch) {
    // A log line from this frame names the cause directly, so it goes before the signs left in the
    // game state.
    if (!watch.frameHit.empty()) return watch.frameHit;
    // A fall sends the trail materials behind the road.
    if (gm.Char1Mat && gm.Char1Mat->renderQueue == 2002) return "fall off the track";
    if (gm.hitObs.collider) return "hit " + gm.hitObs.Name();
    return "hit";
}


// SerializeResult writes one field to a line, so a break inside a cause or an error text would end
// that field early.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

// Gathers what Play reads after a frame. Play clears frameHit before the next frame, while reward
// and noAward stay set once seen. The offsets 9 and 11 below are the lengths of the matched
// prefixes.
void LogWatch::Line(LogLevel level, std::string_view text) {
    if (StartsWith(text, "obstHit: ")) {
        lastObstacle = HitName(text, "obstHit: ");
        frameHit = "obstacle " + lastObstacle;
    } else if (StartsWith(text, "Fly HIt: ")) {
        frameHit = "came down on " + std::string(text.substr(9));
    } else if (level == LogLevel::Info && StartsWith(text, "rewardCol: ")) {
        const std::string_view name = text.substr(11);
        // The first name holding "fin_" is kept; later ones and other names leave reward as it is.
        if (reward.empty() && name.find("fin_") != std::string_view::npos) reward = std::string(name);
    } else if (level == LogLevel::Error && StartsWith(text, "No reward")) {
        noAward = true;
    }
}

// Times keep six significant digits: a press at 1.5 and a release at 12.3456789 give the lines
// "1.5 down" and "12.3457 up".
std::string FingerLines(const std::vector<FingerToggle>& toggles) {
    std::string s;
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
    // Reached for a number outside the enumerators, which the cast in DeserializeResult can
    // produce.
    return "?";
}

std::string DescribeEnd(const LevelRunResult& r) {
    // For z 12.34, a finish at 250 and 8.5 s this reads "at z 12.3 of 250.0, 8.50 s".
    const std::string where = "at z " + Number(r.z, "%.1f") + " of " + Number(r.finDist, "%.1f") + ", " +
                              Number(r.time, "%.2f") + " s";
    switch (r.end) {
        case RunEnd::Completed:
            return "reward landing on " + r.reward + " " + where + ", level " + std::to_string(r.savedLevel) +
                   " saved, " + std::to_string(r.hits) + " hit(s)";
        case RunEnd::Failed: return (r.cause.empty() ? std::string("failed") : r.cause) + " " + where;
        case RunEnd::Prompt: return "tutorial prompt (the finger was wrong for a marker) " + where;
        case RunEnd::Alive: return "still running " + where;
        case RunEnd::TimedOut: return "no end after " + Number(r.time, "%.0f") + " s " + where;
        case RunEnd::Error: return "error: " + r.error;
    }
    return where;
}

FingerScript ScriptOf(const std::vector<FingerToggle>& toggles, size_t from) {
    FingerScript script;
    for (size_t i = from; i < toggles.size(); ++i) {
        FingerEvent e;
        e.time = toggles[i].time;
        e.kind = toggles[i].down ? FingerEvent::Kind::Down : FingerEvent::Kind::Up;
        e.line = static_cast<int>(i) + 1;
        script.events.push_back(std::move(e));
    }
    return script;
}

// Output files named for the base run are cleared so that a tool run does not write over them, and
// saves stay in memory. A job level below 1 leaves the level of the base options in force.
Options RunOptions(const Options& base, const LevelRunJob& job) {
    Options options = base;
    options.command = Command::Play;
    options.headless = true;
    options.savesInMemory = true;
    options.inputFile.clear();
    options.logFile.clear();
    options.traceFile.clear();
    options.dumpTrackFile.clear();
    if (job.level >= 1) options.level = job.level;
    return options;
}

bool LevelPlay::Play(FingerPlayer& finger, const LevelRunJob& job, LevelRunResult& r, double branch) {
    for (;;) {
        GameManager* gm = GameManager::instance.Get();
        const double now = engine_.time.time;
        // The game time the coming frame will reach: from 2.0 s at 30 frames a second and normal
        // speed it is about 2.033 s. At a time scale of 0 it equals now.
        const double frameEnd = now + static_cast<double>(dt_) * engine_.time.timeScale;
        if (gm && started_) {
            // Stopping here leaves the game between two frames, so a caller can go on with another
            // finger player. This test precedes the checkpoint, so a fingerprint due in the same
            // frame is left to the next call.
            if (branch >= 0 && frameEnd + kFingerSlack >= branch) return false;
            // Taken once per result, before this frame's finger events, so the value shows the
            // state those events will act on.
            if (job.checkpoint >= 0 && !r.hasFingerprint && frameEnd + kFingerSlack >= job.checkpoint) {
                r.hasFingerprint = true;
                r.fingerprint = RunFingerprint(*gm, engine_.input.pointerHeld);
            }
            // Once the final jump is on, the horizon no longer applies and the run goes on to its
            // real end.
            const bool finalJump = gm->LastJump || gm->CoolShow >= 3;
            if (job.horizon > 0 && !finalJump && now + kFingerSlack >= job.horizon) {
                r.end = RunEnd::Alive;
                return true;
            }
        }
        // Outside the manager test above, so the limit also holds while no GameManager exists.
        if (now + kFingerSlack >= job.maxSeconds) {
            r.end = RunEnd::TimedOut;
            return true;
        }
        // Without this, a line from an earlier frame could be named as the cause of a later loss.
        watch_.frameHit.clear();
        lastFrameEnd_ = frameEnd;
        finger.BeforeFrame(engine_, dt_);
        engine_.Frame(dt_);

        gm = GameManager::instance.Get();
        if (!gm) continue;
        // The starting lives are read after the first frame that has a manager, so a change before
        // that does not count as a hit.
        if (!started_) {
            started_ = true;
            lastHp_ = gm->c_HP;
        }
        r.time = engine_.time.time;
        r.z = gm->PairZ();
        if (r.z > r.maxZ) r.maxZ = r.z;
        r.finDist = gm->finDist;
        r.level = gm->Level;
        r.coins = gm->CoinsTotal;

        // Unless hitEndsRun is set, a hit is counted and play goes on: lives falling from 1 to 0
        // add a hit, and from 0 to -1 they also end the run.
        if (gm->c_HP < lastHp_) {
            ++r.hits;
            r.cause = HitCause(*gm, watch_);
            if (job.hitEndsRun || gm->c_HP < 0) {
                r.end = RunEnd::Failed;
                return true;
            }
        }
        // Updated on gains as well, so a life won back and lost again counts as a new hit.
        lastHp_ = gm->c_HP;
        // The end screen takes over in the frame of the end: a failed run shows 20
        // at once, a completed one shows 1 for a frame first.
        if (gm->GameOver == 1 && levelEndAt_ < 0) levelEndAt_ = r.time;
        if (gm->c_HP < 0 || gm->GameOver == 2 || (gm->GameOver == 20 && levelEndAt_ < 0)) {
            r.end = RunEnd::Failed;
            if (r.cause.empty()) r.cause = "failed";
            return true;
        }
        if (watch_.noAward) {
            r.end = RunEnd::Failed;
            r.cause = "no reward block under the pair";
            return true;
        }
        // The award may come from the reward ray at touchdown, before the reward
        // routine logs the block; the completed state may come before that line.
        if (!watch_.reward.empty() && (!job.untilLevelEnd || levelEndAt_ >= 0)) {
            r.reward = watch_.reward;
            // -1 stands for no store or no saved level, and the comparison below then takes the
            // landing as failed.
            r.savedLevel = engine_.prefs ? engine_.prefs->GetInt(GameManager::LevelKey(), -1) : -1;
            // Landing is not enough: a run of level 7 completes when the store holds level 8.
            if (r.savedLevel == gm->Level + 1) {
                r.end = RunEnd::Completed;
            } else {
                r.end = RunEnd::Failed;
                r.cause = "reward landing on " + r.reward + " without a save of level " + std::to_string(gm->Level + 1);
            }
            return true;
        }
        // Tested after the reward, so a block named in this very frame still counts. A level ended
        // at 50 s is given up once the time passes 60 s.
        if (levelEndAt_ >= 0 && r.time > levelEndAt_ + kRewardLineWait) {
            r.end = RunEnd::Failed;
            r.cause = "the level ended without a reward landing";
            return true;
        }
        // At a time scale of 0 a frame adds no game time, so waiting longer would reach neither
        // the next finger event nor the time limit.
        if (engine_.time.timeScale <= 0 && gm->GameOver == 0) {
            r.end = RunEnd::Prompt;
            r.cause = "tutorial prompt";
            return true;
        }
    }
}

LevelRunResult PlayLevelRun(const Options& base, const LevelRunJob& job) {
    LevelRunResult r;
    LevelPlay play(RunOptions(base, job));
    // A failed setup leaves the result at its defaults apart from the error text.
    if (!play.Ready(r.error)) return r;
    FingerPlayer finger(ScriptOf(job.toggles, 0));
    play.Play(finger, job, r);
    return r;
}

// 17 significant digits bring a double back exactly, and 9 do so for a float, so the reader gets
// the same numbers the run had.
std::string SerializeResult(const LevelRunResult& r) {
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

// Unknown keys are skipped and lines without a space ignored. On false, r may already be partly
// filled, so the caller should not use it.
bool DeserializeResult(std::string_view text, LevelRunResult& r) {
    int fields = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(0, nl);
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
            // The value holds two numbers, such as "1 12345": strtol reads the flag and leaves end
            // behind it, where strtoull reads the fingerprint.
            char* end = nullptr;
            r.hasFingerprint = std::strtol(v, &end, 10) != 0;
            r.fingerprint = std::strtoull(end, nullptr, 10);
        } else if (key == "cause") r.cause = value;
        else if (key == "reward") r.reward = value;
        else if (key == "error") r.error = value;
        else --fields;
    }
    // SerializeResult writes 13 fields, empty texts included, so a message cut off between lines
    // falls short and is refused.
    return fields >= 13;
}

}  // namespace tints
