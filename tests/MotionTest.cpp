// The twist, trails, colours, camera, intro and tutorial prompts, played through
// the headless engine with a scripted finger.
//
// A probe component registered after the game manager records the motion state
// after every physics step and every frame update, and checks the invariants that
// must hold at every one of them (targets within the rest distance, Char2 the exact
// mirror of Char1, the paint points at opposite heights).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/GameManager.h"
#include "platform/Camera.h"
#include "platform/Material.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "screens/UI_Objs.h"
#include "support/GameFixture.h"

namespace tints::testing {
namespace {

struct Sample {
    bool fixed = false;
    double time = 0;
    int moving = 0, introAnim = 0, ondulate = 0, btnPress = 0, loops = 0, cId = 0, trailAdd = 0;
    bool canControl = false, b1 = false;
    float lerpPos = 0, target1x = 0, char1x = 0, char1Mx = 0, pivotZ = 0, camGrade = 0, paintY = 0;
    Vec3 camPos, jumpPivotPos;
};

class MotionProbe final : public Behaviour<MotionProbe> {
public:
    std::vector<Sample>* samples = nullptr;
    std::vector<std::string>* faults = nullptr;

protected:
    void FixedUpdate() override { Take(true); }
    void Update() override { Take(false); }

private:
    void Fault(const std::string& what, double t) {
        if (faults->size() < 20) faults->push_back(what + " at t=" + std::to_string(t));
    }
    void Take(bool fixed) {
        const GameManager& g = *GameManager::instance;
        Sample s;
        s.fixed = fixed;
        s.time = Time::GameTimeExact();
        s.moving = g.Moving;
        s.introAnim = g.IntroAnim;
        s.ondulate = g.OndulateStep;
        s.btnPress = g.btnPress;
        s.loops = g.loopsFinished;
        s.cId = g.cId;
        s.trailAdd = g.trailAdd;
        s.canControl = g.CanControl;
        s.b1 = g.b1;
        s.lerpPos = g.LerpPos;
        s.target1x = g.targetPos1.x;
        s.char1x = g.Char1->LocalPosition().x;
        s.char1Mx = g.Char1M->LocalPosition().x;
        s.pivotZ = g.PlayerPivot->Position().z;
        s.camGrade = g.camFollowGradeAdd;
        s.paintY = g.PaintP1->LocalPosition().y;
        s.camPos = g.mCam->Position();
        s.jumpPivotPos = g.JumpPivot->Position();
        samples->push_back(s);

        const float rest = g.RestPos.x;
        if (std::fabs(g.targetPos1.x) > rest) Fault("targetPos1 beyond the rest distance", s.time);
        if (std::fabs(s.char1x) > rest) Fault("Char1 beyond the rest distance", s.time);
        if (g.targetPos2.x != -g.targetPos1.x || g.targetPos2.z != g.targetPos1.z)
            Fault("targetPos2 is not the mirror of targetPos1", s.time);
        if (g.PaintP2->LocalPosition().y != -g.PaintP1->LocalPosition().y)
            Fault("paint points not at opposite heights", s.time);
    }
};

// Long straight levels, so no finish line is reached while a test plays.
std::string LongLevels() {
    std::string rows;
    for (int i = 0; i < 12; ++i) rows += "r1/";
    rows += "f1";
    return "L1#" + rows + "#L2#" + rows + "#L3#" + rows + "#";
}

// Characters that sit on their targets (no lag), for tests about the curves.
void TightTracking(GameManager& g) {
    g.LerpSpeed = 60;
    g.LerpEase = 60;
}

class MotionRun {
public:
    // Level 3 by default: from there on the control step reads no finger of its
    // own (the tutorial check of levels 1 and 2 does).
    explicit MotionRun(std::function<void(GameManager&)> configure = {}, int level = 3) {
        f.options.levels = LongLevels();
        f.options.configure = [level, configure = std::move(configure)](GameManager& g) {
            g.ForceLevel = level;
            if (configure) configure(g);
        };
        f.Build();
        GameObject* probe = GameObject::Create("MotionProbe");
        MotionProbe* p = probe->AddComponent<MotionProbe>();
        p->samples = &samples;
        p->faults = &faults;
        f.RunFrames(2);  // first frame: the level reset
    }
    GameManager& gm() { return f.gm(); }

    void Hold(int frames) {
        f.Press();
        f.RunFrames(frames);
    }
    void Lift(int frames) {
        f.Release();
        f.RunFrames(frames);
    }
    // Runs frames until pred holds (checked after each frame); false after maxSeconds.
    bool RunUntil(const std::function<bool()>& pred, float maxSeconds) {
        for (int i = 0; i < static_cast<int>(maxSeconds / GameFixture::kDt); ++i) {
            if (pred()) return true;
            f.Step();
        }
        return pred();
    }
    // Plays the intro with a short hold and waits until the pair rests apart.
    void PlayIntroToRest() {
        Hold(3);
        f.Release();
        ASSERT_TRUE(RunUntil([&] { return gm().Moving == 2 && gm().OndulateStep == -2; }, 20));
        f.RunFrames(60);  // let the visible characters settle
    }
    size_t Mark() const { return samples.size(); }

    GameFixture f;
    std::vector<Sample> samples;
    std::vector<std::string> faults;
};

::testing::AssertionResult NoFaults(const MotionRun& r) {
    if (r.faults.empty()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& s : r.faults) all += s + "\n";
    return ::testing::AssertionFailure() << all;
}

// Colour changes in one physics step, read off the palette index: the fixture's
// palette cycles cId through 0, 1, 2, so two changes in one step show as +2.
int ChangesInStep(const Sample& before, const Sample& after) { return (after.cId - before.cId + 3) % 3; }

// Physics-step samples only: the control step runs there once the intro is over.
std::vector<Sample> StepsFrom(const MotionRun& r, size_t from) {
    std::vector<Sample> steps;
    for (size_t i = from; i < r.samples.size(); ++i)
        if (r.samples[i].fixed) steps.push_back(r.samples[i]);
    return steps;
}

// ------------------------------------------------------------------ twist

TEST(MotionTwist, ShortTapMovesInAndOutWithoutKnot) {
    // 5 hold-meter units per second of held frames: 6 frames reach exactly 1.
    for (int frames : {1, 3, 5}) {
        SCOPED_TRACE("tap of " + std::to_string(frames) + " frames");
        MotionRun r;
        r.PlayIntroToRest();
        const float side = r.gm().targetPos1.x;
        const size_t from = r.Mark();
        r.Hold(frames);
        r.Lift(3);  // the physics steps of the next frame still see the finger
        ASSERT_TRUE(r.RunUntil([&] { return r.gm().OndulateStep == -2; }, 5));
        bool engaged = false;
        for (size_t i = from; i < r.samples.size(); ++i) {
            const Sample& s = r.samples[i];
            engaged = engaged || s.ondulate >= 0;
            EXPECT_NE(s.btnPress, 1) << "knot at t=" << s.time;
            EXPECT_TRUE(s.canControl) << "t=" << s.time;
        }
        EXPECT_TRUE(engaged);
        EXPECT_LE(r.gm().tapHoldAdd, r.gm().FirstKnotTimeTap);
        EXPECT_EQ(std::fabs(r.gm().targetPos1.x), r.gm().RestPos.x);
        EXPECT_GT(r.gm().targetPos1.x * side, 0) << "back on its own side";
        EXPECT_TRUE(NoFaults(r));
    }
}

TEST(MotionTwist, HoldReleasedBeforeSecondCrossingCompletesKnotAlone) {
    struct Case {
        const char* name;
        float lerpSpeed, lerpEase;  // how closely targets and characters follow
        int holdFrames;
        bool knots;         // at most one crossing before the release
        bool endsAtCentre;  // back within 0.3 of the centre early, rather than past phase 1.1
    };
    const Case cases[] = {
        {"lagging characters: the knot ends past phase 1.1", 1, 1, 9, true, false},
        {"closer characters: the knot ends back at the centre", 7, 7, 9, true, true},
        {"two crossings before the release: no knot", 3, 20, 36, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionRun r([&](GameManager& g) {
            g.LerpSpeed = c.lerpSpeed;
            g.LerpEase = c.lerpEase;
        });
        r.PlayIntroToRest();
        r.Hold(c.holdFrames);
        ASSERT_GT(r.gm().tapHoldAdd, r.gm().FirstKnotTimeTap);
        ASSERT_EQ(r.gm().loopsFinished <= 1, c.knots);
        const size_t from = r.Mark();
        r.Lift(2);  // the trigger sits in the first physics step that sees the release
        if (!c.knots) {
            EXPECT_EQ(r.gm().btnPress, 0);
            ASSERT_TRUE(r.RunUntil([&] { return r.gm().OndulateStep == -2; }, 5));
            EXPECT_TRUE(NoFaults(r));
            continue;
        }

        // The knot runs with the finger ignored and the twist engaged.
        ASSERT_EQ(r.gm().btnPress, 1);
        EXPECT_FALSE(r.gm().CanControl);
        r.f.Press();  // a finger during the knot changes nothing
        ASSERT_TRUE(r.RunUntil([&] { return r.gm().btnPress == 5; }, 5));
        r.f.Release();
        const Sample* last = nullptr;  // the last step of the knot
        size_t knotSteps = 0, end = 0;
        for (size_t i = from; i < r.samples.size(); ++i) {
            const Sample& s = r.samples[i];
            if (s.btnPress == 5 && last && !end) end = i;
            if (s.btnPress != 1) continue;
            ++knotSteps;
            last = &s;
            EXPECT_TRUE(s.b1);
            EXPECT_FALSE(s.canControl);
        }
        ASSERT_NE(last, nullptr);
        EXPECT_GT(knotSteps, 2u);
        EXPECT_TRUE(r.gm().CanControl);
        // The completing step tests the phase the last knot step left.
        if (c.endsAtCentre) {
            EXPECT_LT(last->lerpPos, r.gm().CenterBackLoop);
            EXPECT_LT(std::fabs(last->char1Mx), 0.3f);
        } else {
            // The first step past 1.1 ends it.
            EXPECT_GT(last->lerpPos, 1.1f);
            EXPECT_LE(last->lerpPos - 1.0f / 60 * r.gm().OndulationSpeed.x, 1.1f);
        }
        // Ending at the centre changes colour once more.
        EXPECT_EQ(r.samples[end].cId != last->cId, c.endsAtCentre);

        // Then the pair moves out and comes to rest.
        ASSERT_TRUE(r.RunUntil([&] { return r.gm().OndulateStep == -2; }, 5));
        EXPECT_EQ(std::fabs(r.gm().targetPos1.x), r.gm().RestPos.x);
        EXPECT_TRUE(NoFaults(r));
    }
}

TEST(MotionTwist, PressStartingAtTheCentreNeverKnots) {
    // Only the crossing latch changes colour, so the press counts a single crossing.
    MotionRun r([](GameManager& g) { g.ColorChangeThresh = 0; });
    r.PlayIntroToRest();
    // Put the resting pair on the centre line as a fresh press begins.
    GameManager& g = r.gm();
    g.targetPos1.x = 0.05f;
    for (GameObject* c : {g.Char1.Get(), g.Char1M.Get()}) c->SetLocalPosition({0.05f, 0, 0});
    for (GameObject* c : {g.Char2.Get(), g.Char2M.Get()}) c->SetLocalPosition({-0.05f, 0, 0});
    r.f.Press();
    r.f.Step();
    EXPECT_TRUE(r.gm().isNoLoopClose);
    r.f.RunFrames(11);
    // Every other condition of the knot holds at the release.
    EXPECT_GT(g.tapHoldAdd, g.FirstKnotTimeTap);
    EXPECT_LE(g.loopsFinished, 1);
    EXPECT_GE(g.OndulateStep, -1);
    r.Lift(60);
    EXPECT_EQ(r.gm().btnPress, 0);
    EXPECT_TRUE(NoFaults(r));
}

TEST(MotionTwist, PairLingeringInTheCentreBandChangesColourOnce) {
    MotionRun r;
    r.PlayIntroToRest();
    GameManager& g = r.gm();
    // A pair resting inside the band.
    g.targetPos1.x = 0.05f;
    for (GameObject* c : {g.Char1.Get(), g.Char1M.Get()}) c->SetLocalPosition({0.05f, 0, 0});
    for (GameObject* c : {g.Char2.Get(), g.Char2M.Get()}) c->SetLocalPosition({-0.05f, 0, 0});
    const size_t from = r.Mark();
    r.f.RunFrames(3);  // six physics steps
    std::vector<int> changed;
    int prev = r.samples[from - 1].cId;
    for (size_t i = from; i < r.samples.size(); ++i) {
        if (!r.samples[i].fixed) continue;
        changed.push_back(r.samples[i].cId != prev);
        prev = r.samples[i].cId;
    }
    EXPECT_EQ(changed, (std::vector<int>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g.sineColor, 1);
}

TEST(MotionTwist, HoldingSwingsBetweenAmplitudesAtTheSetPeriod) {
    for (float speed : {1.0f, 0.5f}) {
        SCOPED_TRACE("OndulationSpeed.x " + std::to_string(speed));
        MotionRun r([speed](GameManager& g) {
            TightTracking(g);
            g.OndulationSpeed = {speed, 0, 0};
            g.OndulationSize = {5, 0.5f, 0};  // trail heights too: the paint points weave
        });
        r.PlayIntroToRest();
        r.f.Press();
        r.f.RunSeconds(2 / speed);  // well into the twist
        const size_t from = r.Mark();
        r.f.RunSeconds(4 / speed);

        std::vector<const Sample*> steps;
        for (size_t i = from; i < r.samples.size(); ++i)
            if (r.samples[i].fixed) steps.push_back(&r.samples[i]);
        float lo = 1e9f, hi = -1e9f, paintHigh = 0;
        int trailSwitches = 0;
        std::vector<double> peaks;
        for (size_t i = 0; i < steps.size(); ++i) {
            paintHigh = std::fmax(paintHigh, std::fabs(steps[i]->paintY));
            // Each switch of the trail flag rebuilds the height curve for the side
            // Char1M was on when the step began (where the previous step left it).
            if (i > 0 && steps[i]->trailAdd != steps[i - 1]->trailAdd) {
                ++trailSwitches;
                EXPECT_EQ(steps[i]->paintY > 0, steps[i - 1]->char1Mx > 0) << "t=" << steps[i]->time;
            }
            lo = std::fmin(lo, steps[i]->target1x);
            hi = std::fmax(hi, steps[i]->target1x);
            if (i > 0 && i + 1 < steps.size() && steps[i]->target1x > steps[i - 1]->target1x &&
                steps[i]->target1x >= steps[i + 1]->target1x)
                peaks.push_back(steps[i]->time);
        }
        const float size = r.gm().OndulationSize.x;
        EXPECT_NEAR(hi, size, 1e-3);
        EXPECT_NEAR(lo, -size, 1e-3);
        // The phase wraps on the first step at or past f_ThStart + 1, so a cycle may
        // take one step more, and a sampled peak may sit a step either side.
        ASSERT_GE(peaks.size(), 4u);
        for (size_t i = 1; i < peaks.size(); ++i)
            EXPECT_NEAR(peaks[i] - peaks[i - 1], 1 / speed, 2.5 / 60) << "peak " << i;
        EXPECT_NEAR((peaks.back() - peaks.front()) / static_cast<double>(peaks.size() - 1), 1 / speed, 1.0 / 60);
        EXPECT_GT(paintHigh, 0.01f);
        EXPECT_GE(trailSwitches, 6);  // about two per period
        EXPECT_TRUE(NoFaults(r));  // mirror, rest limits and opposite paint heights at every step
    }
}

TEST(MotionTwist, SlowPassesChangeColourOncePerPassWhateverTheSwing) {
    struct Case {
        float restX;   // 3 keeps the swing short of the old far-out re-arm point
        float thresh;  // 0: only the change of side counts
    };
    for (const Case c : {Case{7, 0.18f}, Case{3, 0.18f}, Case{7, 0}, Case{3, 0}}) {
        SCOPED_TRACE("RestPos.x " + std::to_string(c.restX) + ", band " + std::to_string(c.thresh));
        MotionRun r([c](GameManager& g) {
            TightTracking(g);
            g.OndulationSpeed = {0.1f, 0, 0};  // slow passes: several steps inside the band
            g.ColorChangeThresh = c.thresh;
            g.RestPos = {c.restX, 0, 0};
        });
        r.PlayIntroToRest();
        const size_t from = r.Mark();
        r.f.Press();
        r.f.RunSeconds(25);

        // A step's checks read Char1M where the previous step left it.
        const std::vector<Sample> steps = StepsFrom(r, from);
        int fires = 0, passes = 0;
        for (size_t i = 2; i < steps.size(); ++i) {
            const float seen = steps[i - 1].char1Mx, before = steps[i - 2].char1Mx;
            const bool crossed = (seen > 0) != (before > 0);
            if (crossed) ++passes;
            const int changes = ChangesInStep(steps[i - 1], steps[i]);
            ASSERT_LE(changes, 1) << "t=" << steps[i].time;
            if (changes == 1) {
                ++fires;
                EXPECT_TRUE(std::fabs(seen) < c.thresh || crossed) << "fired off-centre at t=" << steps[i].time;
            }
        }
        EXPECT_GE(passes, 4);
        EXPECT_NEAR(fires, passes, 1);
        EXPECT_TRUE(NoFaults(r));
    }
}

TEST(MotionTwist, SpaceKeyAsksForAJumpThatStartsNextStep) {
    MotionRun r;
    r.PlayIntroToRest();
    ASSERT_EQ(r.gm().Jump, 0);
    r.f.Key(Key::Space);
    r.f.Step();
    // The first step of the frame asks (Jump 1), the second already runs the jump.
    EXPECT_GT(r.gm().Jump, 1);
}

// ------------------------------------------------------------------ crossings

TEST(MotionCrossing, EveryCrossingOfAHoldChangesColourOnce) {
    // The scene's tuning moves the visible character about 0.43 per step at the
    // centre line, more than the centre band is wide; the others bracket it.
    struct Tuning {
        const char* name;
        float lerpSpeed, lerpEase, speed;
    };
    const Tuning tunings[] = {
        {"scene tuning", 14, 16, 1},
        {"scene tuning, twice the twist rate", 14, 16, 2},
        {"characters on their targets", 60, 60, 1},
        {"lagging characters", 4, 4, 1},
    };
    for (const Tuning& t : tunings) {
        // Presses at different points of the settled rest, so the steps fall
        // differently across the centre line.
        for (int delay = 0; delay < 17; delay += 4) {
            SCOPED_TRACE(std::string(t.name) + ", press " + std::to_string(delay) + " frames later");
            MotionRun r([&](GameManager& g) {
                g.LerpSpeed = t.lerpSpeed;
                g.LerpEase = t.lerpEase;
                g.OndulationSpeed = {t.speed, 0, 0};
            });
            r.PlayIntroToRest();
            r.f.RunFrames(delay);
            const size_t from = r.Mark();
            r.Hold(180);  // 6 s
            const std::vector<Sample> steps = StepsFrom(r, from);
            int crossings = 0, changes = 0, changesByFirstCrossing = 0, firstCrossing = -1;
            for (size_t i = 1; i < steps.size(); ++i) {
                const int c = ChangesInStep(steps[i - 1], steps[i]);
                EXPECT_LE(c, 1) << "two colour changes in one step at t=" << steps[i].time;
                changes += c;
                // A step reads Char1M where the previous one left it.
                if (i >= 2 && (steps[i - 1].char1Mx > 0) != (steps[i - 2].char1Mx > 0)) {
                    ++crossings;
                    if (firstCrossing < 0) {
                        firstCrossing = static_cast<int>(i);
                        changesByFirstCrossing = changes;
                    }
                }
            }
            ASSERT_GE(crossings, 8 * static_cast<int>(t.speed));
            EXPECT_NEAR(changes, crossings, 1) << crossings << " crossings";
            EXPECT_EQ(changesByFirstCrossing, 1) << "the first crossing";
            EXPECT_TRUE(NoFaults(r));
        }
    }
}

TEST(MotionCrossing, ReleaseAnywhereBeforeTheSecondCrossingCompletesTheKnot) {
    // Release after k frames of hold; each k past the knot threshold and before
    // the second crossing must hand the hold to knot completion.
    int releasesAfterOneCrossing = 0;
    for (int frames = 7; frames < 40; ++frames) {
        SCOPED_TRACE("released after " + std::to_string(frames) + " frames");
        MotionRun r([](GameManager& g) {  // the scene's tuning
            g.LerpSpeed = 14;
            g.LerpEase = 16;
        });
        r.PlayIntroToRest();
        const size_t from = r.Mark();
        r.Hold(frames);
        r.Lift(2);  // the trigger sits in the first physics step that sees the release
        const std::vector<Sample> steps = StepsFrom(r, from);
        int crossings = 0;
        bool knot = false;
        for (size_t i = 1; i < steps.size(); ++i) {
            if ((steps[i].char1Mx > 0) != (steps[i - 1].char1Mx > 0) && !knot) ++crossings;
            knot = knot || steps[i].btnPress == 1;
        }
        if (crossings >= 2) break;  // the rest of the range holds through a second crossing
        if (crossings == 1) ++releasesAfterOneCrossing;
        EXPECT_TRUE(knot) << crossings << " crossing(s), loopsFinished " << r.gm().loopsFinished;
    }
    EXPECT_GE(releasesAfterOneCrossing, 3);
}

// ------------------------------------------------------------------ colours

struct PaletteRun {
    MotionRun run;
    explicit PaletteRun(std::function<void(GameManager&)> configure) : run(std::move(configure)) {}
    GameManager& gm() { return run.gm(); }
    // Lets the running blend finish.
    void Settle() { run.f.RunFrames(30); }
};

std::vector<MaterialRef> Palette(const char* name, int n, Color base) {
    std::vector<MaterialRef> p;
    for (int i = 0; i < n; ++i) {
        const float v = 0.1f * static_cast<float>(i + 1);
        MaterialRef m = Material::Make(std::string(name) + std::to_string(i), base * v);
        m->SetColor("_EmissionColor", Color{v, v, v, 1});
        p.push_back(m);
    }
    return p;
}

TEST(MotionColors, PaletteIndexCyclesSkippingTheLastEntry) {
    struct Case {
        int n;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {5, {1, 2, 3, 0, 1, 2, 3, 0}},
        {3, {1, 0, 1, 0}},
        {2, {0, 0, 0}},
        {1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        PaletteRun p([&](GameManager& g) {
            g.cm_1 = Palette("a", c.n, Color{1, 0, 0, 1});
            g.cm_2 = Palette("b", c.n, Color{0, 1, 0, 1});
        });
        ASSERT_EQ(p.gm().cId, 0);  // the level reset
        for (int want : c.expected) {
            p.gm().ColorChange();
            ASSERT_EQ(p.gm().cId, want);
            p.Settle();
            EXPECT_EQ(p.gm().Char1bMat->GetColor(), p.gm().cm_1[static_cast<size_t>(want)]->GetColor());
            EXPECT_EQ(p.gm().Char2bMat->GetColor(), p.gm().cm_2[static_cast<size_t>(want)]->GetColor());
        }
        EXPECT_FALSE(p.run.f.log.Contains(LogLevel::Warning, "palette"));
    }
}

TEST(MotionColors, ShortPalettesWrapRoundAndWarnOnce) {
    struct Case {
        const char* name;
        int colorType, n1, n2, nRainbow;
        // Expected entries per change: (first character, second character) as
        // indices into cm_1 / cm_2 (type 0) or cm_Rainbow (type 1); -1: colours kept.
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"cm_2 of one entry", 0, 4, 1, 4, {{1, 0}, {2, 0}, {0, 0}}},
        {"cm_2 of two entries", 0, 5, 2, 4, {{1, 1}, {2, 0}, {3, 1}}},
        {"cm_Rainbow of two entries", 1, 4, 4, 2, {{1, 0}, {0, 0}, {0, 1}}},
        {"empty cm_2", 0, 4, 0, 4, {{-1, -1}, {-1, -1}}},
        {"empty cm_1", 0, 0, 4, 4, {{-1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteRun p([&](GameManager& g) {
            g.ColorType = c.colorType;
            g.cm_1 = Palette("a", c.n1, Color{1, 0, 0, 1});
            g.cm_2 = Palette("b", c.n2, Color{0, 1, 0, 1});
            g.cm_Rainbow = Palette("r", c.nRainbow, Color{0, 0, 1, 1});
        });
        GameManager& g = p.gm();
        for (auto [i1, i2] : c.expected) {
            const Color before1 = g.Char1bMat->GetColor(), before2 = g.Char2bMat->GetColor();
            g.ColorChange();
            EXPECT_GE(g.cId, 0);
            p.Settle();
            const std::vector<MaterialRef>& first = c.colorType == 1 ? g.cm_Rainbow : g.cm_1;
            const std::vector<MaterialRef>& second = c.colorType == 1 ? g.cm_Rainbow : g.cm_2;
            EXPECT_EQ(g.Char1bMat->GetColor(), i1 < 0 ? before1 : first[static_cast<size_t>(i1)]->GetColor());
            EXPECT_EQ(g.Char2bMat->GetColor(), i2 < 0 ? before2 : second[static_cast<size_t>(i2)]->GetColor());
        }
        int warnings = 0;
        for (const auto& [level, text] : p.run.f.log.Lines())
            if (level == LogLevel::Warning && text.find("palette") != std::string::npos) ++warnings;
        EXPECT_EQ(warnings, 1);
    }
}

TEST(MotionColors, ReplacedBlendContinuesFromWhereItStoppedAndPaintsTheGround) {
    PaletteRun p({});
    GameManager& g = p.gm();
    // A painted ground under the pair, above the road, on the probe's layers.
    GameObject* ground = GameObject::Create("PaintGround");
    ground->SetLayer(kGroundLayer);
    ground->SetPosition(g.PlayerPivot->Position());
    ground->AddComponent<BoxCollider>(Vec3{4, 0.1f, 4});
    MaterialRef groundShared = Material::Make("ground", Color::White());
    MeshRenderer* renderer = ground->AddComponent<MeshRenderer>(MeshKind::Box, groundShared);
    auto* paint = ground->AddComponent<PaintableSurface>();
    const Color unpainted2 = paint->channelColors[2];

    g.ColorChange();  // towards entry 1
    const RoutineHandle first = g.ColorL;
    p.run.f.RunFrames(3);
    ASSERT_TRUE(first.IsRunning());
    Color left = g.Char1bMat->GetColor();
    left.a = 1;
    const Color trailLeft = g.Char1Mat->GetColor();

    g.ColorChange();  // towards entry 2, from where the first blend stood
    EXPECT_FALSE(first.IsRunning());
    EXPECT_TRUE(g.ColorL.IsRunning());
    EXPECT_EQ(g.c1_Color, left);
    EXPECT_EQ(g.t1_Color.r, trailLeft.r);
    // Its first step is already applied: u = 2 g with g = one frame x ColorLerpSpeed.
    const Color mid = Lerp(g.cm_1[2]->GetColor(), g.cm_2[2]->GetColor(), 0.5f);
    const float u = 2 * GameFixture::kDt * g.ColorLerpSpeed;
    EXPECT_EQ(g.Char1bMat->GetColor(), Lerp(left, mid, u));

    p.Settle();
    EXPECT_EQ(g.Char1bMat->GetColor(), g.cm_1[2]->GetColor());
    EXPECT_EQ(g.Char2bMat->GetColor(), g.cm_2[2]->GetColor());
    EXPECT_EQ(g.Char1Mat->GetColor("_EmissionColor"), g.cm_1[2]->GetColor("_EmissionColor"));
    EXPECT_GT(g.Char1bMat->GetFloat("_Glossiness"), 0.5f);
    EXPECT_LE(g.Char1bMat->GetFloat("_Glossiness"), 0.88f);
    // The ground's paint shows the new pair in the characters' channels; its material
    // stays the shared asset, untouched (no copy made in a running frame).
    ASSERT_TRUE(g.hit);
    EXPECT_EQ(g.hit.object.Get(), ground);
    EXPECT_EQ(g.GroundSplat.Get(), paint);
    EXPECT_EQ(paint->channelColors[0], g.cm_1[2]->GetColor());
    EXPECT_EQ(paint->channelColors[1], g.cm_2[2]->GetColor());
    EXPECT_EQ(paint->channelColors[2], unpainted2);
    EXPECT_EQ(renderer->SharedMaterial(), groundShared);
    EXPECT_EQ(groundShared->GetColor(), Color::White());
}

TEST(MotionColors, BlendCarriesTheTrailAlphaOfAJumpFade) {
    PaletteRun p({});
    GameManager& g = p.gm();
    g.ColorChange();
    Color faded = g.Char1Mat->GetColor();
    faded.a = 0.25f;
    g.Char1Mat->SetColor(faded);
    p.Settle();
    EXPECT_FLOAT_EQ(g.Char1Mat->GetColor().a, 0.25f);
    EXPECT_FLOAT_EQ(g.Char1Mat->GetColor().r, g.cm_1[1]->GetColor().r);
}

// ------------------------------------------------------------------ intro

TEST(MotionIntro, StagesSpreadTwistAndHandOver) {
    for (bool heldThrough : {false, true}) {
        SCOPED_TRACE(heldThrough ? "finger held through the intro" : "finger lifted early");
        MotionRun r;
        const float startPos = r.gm().StartPos, distance = r.gm().IntroDistance;
        EXPECT_EQ(r.gm().IntroAnim, -1);
        r.Hold(3);
        if (!heldThrough) r.f.Release();
        ASSERT_TRUE(r.RunUntil([&] { return r.gm().Moving == 2; }, 5));

        // The stages in order; 1 (the twist set-up) passes inside the call that ends the spread.
        std::vector<int> stages;
        const Sample *spreadEnd = nullptr, *beforeEnd = nullptr, *handOver = nullptr;
        for (size_t i = 0; i < r.samples.size(); ++i) {
            const Sample& s = r.samples[i];
            if (!stages.empty() && stages.back() == s.introAnim) continue;
            stages.push_back(s.introAnim);
            if (s.introAnim == 2) {
                spreadEnd = &s;
                beforeEnd = &r.samples[i - 1];
            }
            if (s.introAnim == 10) handOver = &s;
        }
        EXPECT_EQ(stages, (std::vector<int>{-1, 0, 2, 10}));
        ASSERT_NE(spreadEnd, nullptr);
        ASSERT_NE(handOver, nullptr);
        // The spread ends in the first call that takes the phase past 0.75, with the
        // pivot where that phase puts it: about StartPos + 0.75 x IntroDistance.
        EXPECT_LE(beforeEnd->lerpPos, 0.75f);
        const float step = 5.5f * (spreadEnd->fixed ? 1.0f / 60 : GameFixture::kDt);
        const float phase = beforeEnd->lerpPos + step;
        EXPECT_GT(phase, 0.75f);
        EXPECT_NEAR(spreadEnd->pivotZ, startPos + phase * distance, 1e-4f);
        EXPECT_NEAR(spreadEnd->pivotZ, startPos + 0.75f * distance, 5.5f * GameFixture::kDt * distance);
        // The set-up made the level's first colour change and restarted the phase at 0.3.
        EXPECT_EQ(spreadEnd->cId, 1);
        EXPECT_EQ(spreadEnd->ondulate, 2);
        EXPECT_NEAR(spreadEnd->lerpPos, 0.3f, 1.0f / 30 + 1e-4f);
        EXPECT_FALSE(spreadEnd->canControl);
        // The intro twist swings to 0.75 x OndulationSize.x (at phase 0.5).
        float twistPeak = 0;
        for (const Sample& s : r.samples)
            if (s.introAnim == 2) twistPeak = std::fmax(twistPeak, std::fabs(s.target1x));
        EXPECT_NEAR(twistPeak, 0.75f * r.gm().OndulationSize.x, 0.03f);

        // Hand-over: that step runs as a release, control goes back to the player,
        // the follow rate is restored.
        EXPECT_EQ(handOver->ondulate, -1);
        EXPECT_EQ(handOver->btnPress, 5);
        EXPECT_TRUE(handOver->canControl);
        EXPECT_EQ(r.gm().LerpEase, r.gm().LerpEase_orig);
        if (!heldThrough) {
            ASSERT_TRUE(r.RunUntil([&] { return r.gm().OndulateStep == -2; }, 5));
            EXPECT_EQ(std::fabs(r.gm().targetPos1.x), r.gm().RestPos.x);
        }
        EXPECT_TRUE(NoFaults(r));
    }
}

TEST(MotionIntro, EarlyReleaseDecaysButPastTheThresholdCompletes) {
    struct Case {
        int holdFrames;
        bool completes;
    };
    // One held frame leaves the phase below IntroThresh; with two it is past it
    // when the release is seen.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE("held " + std::to_string(c.holdFrames) + " frames");
        MotionRun r;
        r.Hold(c.holdFrames);
        r.f.Release();
        r.f.Step();
        const float phaseAtRelease = r.gm().LerpPos;
        ASSERT_GT(phaseAtRelease, 0);
        const size_t from = r.Mark();
        r.f.RunSeconds(2);
        if (c.completes) {
            EXPECT_GE(r.gm().IntroAnim, 10);
            EXPECT_EQ(r.gm().Moving, 2);
            continue;
        }
        EXPECT_EQ(r.gm().IntroAnim, 0);
        // Exponential decay: every call pulls the phase and the pivot back.
        for (size_t i = from + 1; i < r.samples.size() && r.samples[i].lerpPos > 1e-3f; ++i) {
            EXPECT_LT(r.samples[i].lerpPos, r.samples[i - 1].lerpPos);
            EXPECT_LT(r.samples[i].pivotZ, r.samples[i - 1].pivotZ);
        }
        EXPECT_LT(r.gm().LerpPos, phaseAtRelease * 0.01f);
        EXPECT_NEAR(r.gm().PlayerPivot->Position().z, r.gm().StartPos, 0.05f);
        EXPECT_LT(std::fabs(r.gm().Char1->LocalPosition().x), 0.05f);
        // A new touch resumes the spread and the intro plays to its end.
        r.Hold(3);
        r.f.Release();
        EXPECT_TRUE(r.RunUntil([&] { return r.gm().Moving == 2; }, 3));
    }
}

TEST(MotionIntro, ContinueHasNoIntro) {
    MotionRun r;
    r.PlayIntroToRest();
    r.f.RunSeconds(2);
    r.gm().LvlContinue();
    r.f.Step();
    ASSERT_EQ(r.gm().Moving, -1);
    const float z = r.gm().PlayerPivot->Position().z;
    const size_t from = r.Mark();
    r.Hold(3);
    r.Lift(30);
    EXPECT_EQ(r.gm().Moving, 2);
    for (size_t i = from; i < r.samples.size(); ++i) EXPECT_EQ(r.samples[i].introAnim, 10);
    // The pivot only moves forward from the continue point.
    EXPECT_GT(r.gm().PlayerPivot->Position().z, z);
    EXPECT_EQ(r.gm().camId, 1);
    EXPECT_TRUE(NoFaults(r));
}

// ------------------------------------------------------------------ camera

TEST(MotionCamera, FirstTouchTurnsToSecondEntryThreeTimesFasterInIntro) {
    // Frames until the rig stands at the second entry, with the run kept in the
    // given state while the turn plays.
    auto turnFrames = [](int moving, float fovBefore) {
        MotionRun r;
        GameManager& g = r.gm();
        const Quat target = Quat::Euler(g.camRots[1].x, g.camRots[1].y, 0);
        EXPECT_LT(Angle(g.mCam->Rotation(), Quat::Euler(g.camRots[0])), 1e-3f);
        Camera::Main()->fieldOfView = fovBefore;
        g.Moving = moving;
        g.camId = 0;
        g.CamRotate();
        EXPECT_EQ(g.camId, 1);
        int frames = 0;
        bool fovBack = false;
        while (Angle(g.mCam->Rotation(), target) > 0.5f && frames < 200) {
            g.Moving = moving;
            r.f.Step();
            ++frames;
            if (!fovBack && Camera::Main()->fieldOfView == g.FovOrig) {
                fovBack = true;
                EXPECT_GT(Angle(g.mCam->Rotation(), target), 0.5f) << "the field of view is back by half progress";
            }
        }
        EXPECT_TRUE(fovBack);
        r.f.RunFrames(2);
        EXPECT_FALSE(g.CamR.IsRunning());
        EXPECT_LT(Angle(g.mCam->Rotation(), target), 0.2f);
        return frames;
    };
    const int intro = turnFrames(1, 70), running = turnFrames(2, 70);
    EXPECT_NEAR(running, 3 * intro, 3);
    EXPECT_LT(intro, 15);
}

TEST(MotionCamera, FirstTouchOfTheRunStartsTheTurn) {
    MotionRun r;
    GameManager& g = r.gm();
    EXPECT_EQ(g.camId, -1);
    r.Hold(1);
    EXPECT_EQ(g.camId, 1);
    EXPECT_TRUE(g.CamR.IsRunning());
    r.Hold(2);
    r.f.Release();
    r.f.RunSeconds(2);
    EXPECT_LT(Angle(g.mCam->Rotation(), Quat::Euler(g.camRots[1].x, g.camRots[1].y, 0)), 1.0f);
}

TEST(MotionCamera, FollowsTheJumpPivotLooselyThenRigidly) {
    MotionRun r;
    const Vec3 camStart = r.gm().mCam->Position();
    r.Hold(3);
    r.f.Release();
    r.f.RunSeconds(2);
    const Sample* first = nullptr;  // the first following step
    const Sample* prev = nullptr;
    int rigidSteps = 0, stepsToRigid = -1, step = 0;
    for (const Sample& s : r.samples) {
        if (!s.fixed) continue;
        ++step;
        if (s.camGrade == 0) {
            // The spread plays in front of a camera that stays put.
            EXPECT_EQ(s.camPos, camStart);
        } else if (!first) {
            first = &s;
            step = 0;
            EXPECT_GE(s.introAnim, 1);
            EXPECT_NEAR(s.camGrade, 0.1f, 1e-6f);
            // Loose: the rig closes a tenth of the gap to the jump pivot.
            const float before = Distance(prev->camPos, s.jumpPivotPos);
            EXPECT_NEAR(Distance(s.camPos, s.jumpPivotPos), 0.9f * before, 1e-4f);
            EXPECT_GT(before, 1);
        } else if (s.camGrade >= 1) {
            if (stepsToRigid < 0) stepsToRigid = step;
            ++rigidSteps;
            EXPECT_EQ(s.camPos, s.jumpPivotPos);
        }
        prev = &s;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_GT(rigidSteps, 30);
    // 0.1 at the first following step, +1/60 per step: rigid 54 steps (0.9 s) later.
    EXPECT_NEAR(stepsToRigid, 54, 1);
}

// ------------------------------------------------------------------ tutorial

TEST(MotionTutorial, OnePromptPerMarkerOnTheFirstTwoLevels) {
    struct Case {
        int level;
        std::vector<std::string> prompts;  // the prompts' tutSwitch, in order
    };
    const Case cases[] = {
        {1, {"cross", "release"}},
        {2, {"cross", "release"}},
        {3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        MotionRun r([&](GameManager& g) {
            g.moveAdd_Limits = {0.5f, 0.5f};  // 3 units per second: the markers come soon
            GameObject* tuts = GameObject::Create("IntroTuts");
            for (const char* level : {"1", "2", "3"}) {
                GameObject* holder = GameObject::Create(level, tuts);
                GameObject::Create("ON_press", holder)->SetPosition({0, 0, 16});
                GameObject::Create("let_go", holder)->SetPosition({0, 0, 30});
            }
            g.IntroTuts = tuts;
        }, c.level);
        ASSERT_EQ(r.gm().Level, c.level);
        r.Hold(3);
        r.f.Release();

        // A player who obeys every prompt at once.
        std::vector<std::string> seen;
        std::vector<Ref<GameObject>> prompts;
        for (int frame = 0; frame < 12 * 30 && r.gm().PlayerPivot->Position().z < 40; ++frame) {
            r.f.Step();
            for (const auto& child : r.gm().Canvas->Children()) {
                UI_Objs* ui = child->GetComponent<UI_Objs>();
                if (!ui || ui->tutSwitch.empty() || child->IsDestroyed()) continue;
                bool known = false;
                for (const Ref<GameObject>& p : prompts) known = known || p.Get() == child.get();
                if (known) continue;
                prompts.push_back(child.get());
                seen.push_back(ui->tutSwitch);
                EXPECT_EQ(r.gm().UI_canvas.Get(), child.get());
                EXPECT_EQ(Time::TimeScale(), 0) << "the prompt holds the game";
                const float z = r.gm().PlayerPivot->Position().z;
                const float markerZ = ui->tutSwitch == "cross" ? 16 : 30;
                EXPECT_GT(z - markerZ, -7);
                EXPECT_LT(z - markerZ, 2);
                if (ui->tutSwitch == "cross")
                    r.f.Press();
                else
                    r.f.Release();
            }
        }
        EXPECT_GE(r.gm().PlayerPivot->Position().z, 32) << "both markers passed";
        EXPECT_EQ(seen, c.prompts);
        EXPECT_EQ(Time::TimeScale(), 1);
    }
}

// ------------------------------------------------------------------ determinism

TEST(MotionDeterminism, SameFingerSameRun) {
    auto play = [] {
        MotionRun r;
        r.f.Finger({{0.2, true}, {0.3, false}, {2.0, true}, {2.5, false}, {4.0, true}, {6.5, false}, {7, true}});
        r.f.RunSeconds(9);
        std::ostringstream out;
        out.precision(9);
        for (const Sample& s : r.samples)
            out << s.introAnim << ' ' << s.ondulate << ' ' << s.btnPress << ' ' << s.cId << ' ' << s.lerpPos << ' '
                << s.target1x << ' ' << s.char1Mx << ' ' << s.pivotZ << ' ' << s.camPos.x << ' ' << s.camPos.z << '\n';
        return std::make_pair(out.str(), r.f.log.Text());
    };
    const auto a = play();
    const auto b = play();
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    EXPECT_NE(a.first.find(" 2 "), std::string::npos);
}

}  // namespace
}  // namespace tints::testing
