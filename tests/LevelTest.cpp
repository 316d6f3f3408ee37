// Level text, level selection, track assembly, environment scrolling, Spawner.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/GameManager.h"
#include "level/Spawner.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "support/GameFixture.h"
#include "track/Spring_Jump.h"

namespace tints {
namespace {

using testing::GameFixture;

// ------------------------------------------------------------------ helpers

struct Piece {
    std::string name;
    Vec3 pos;
    // Not owned: the pointer is good only as long as the track it was read from, so pieces are
    // read again after a rebuild.
    GameObject* obj;
};

// Direct children of BG_Parent in placement order, the environment holder left out.
std::vector<Piece> TrackPieces(const GameManager& gm) {
    std::vector<Piece> out;
    if (!gm.BG_Parent) return out;
    // Destroyed children are skipped because they can still hang under the parent after a reset,
    // and would count twice next to the new track.
    for (const auto& c : gm.BG_Parent->Children())
        if (!c->IsDestroyed() && c->Name() != "Env_Parent") out.push_back({c->Name(), c->Position(), c.get()});
    return out;
}

// Names carry the "(Clone)" suffix of placed objects. With several matches the first in placement
// order wins.
std::optional<Piece> FindPiece(const std::vector<Piece>& pieces, const std::string& name) {
    for (const Piece& p : pieces)
        if (p.name == name) return p;
    return std::nullopt;
}

// The launcher sits on a ramp's or finish's first child. A missing piece, a piece without children
// and a child without the component all give null, which the tests assert against before they read
// its fields.
Spring_Jump* Launcher(const std::optional<Piece>& p) {
    return p && p->obj->Child(0) ? p->obj->Child(0)->GetComponent<Spring_Jump>() : nullptr;
}

// A fixture playing level 1 of "L#<rows>#": the track is built by the first frame.
struct Level1 {
    GameFixture f;
    explicit Level1(const std::string& rows, std::function<void(GameManager&)> configure = {},
                    bool rewardTemplate = true) {
        // The text becomes three blocks: the label "L", the rows, and an empty one after the last
        // "#". Level 1 reads block 2 * 1 - 1 = 1. A "#" inside rows would end the level early.
        f.options.levels = "L#" + rows + "#";
        f.options.rewardTemplate = rewardTemplate;
        f.options.screenComponent = false;
        // The callback is captured by value because the options keep the lambda after the
        // constructor's parameter is gone. ForceLevel is set first, so a test's own configure can
        // still override it.
        f.options.configure = [configure](GameManager& gm) {
            gm.ForceLevel = 1;
            if (configure) configure(gm);
        };
        f.Build();
        f.RunFrames(1);
    }
    GameManager& gm() { return f.gm(); }
    std::vector<Piece> pieces() { return TrackPieces(f.gm()); }
};

// The list holds the reward field as its last entry when one was placed, so expected rows show one
// more position than the text has panels.
std::vector<float> PanelZs(const GameManager& gm) {
    std::vector<float> z;
    for (const auto& p : gm.List_BgPannels) z.push_back(p->Position().z);
    return z;
}

// A bare record for selection: FormationSpawn needs no scene.
std::vector<std::string> SelectRows(const std::string& text, const char* after, int level) {
    GameManager gm;
    gm.SpawnTxt = std::make_shared<const std::string>(text);
    // Null leaves the sequence unset, while "" sets an empty one; the table below has rows for
    // both.
    if (after) gm.AfterSequenceTxt = std::make_shared<const std::string>(after);
    gm.Level = level;
    gm.FormationSpawn();
    // c_Level keeps the computed number even where no such block exists: level 50 gives 99, and
    // level 0 gives -1 although block 0 is read.
    EXPECT_EQ(gm.c_Level, 2 * level - 1);
    // Empty rows count too, so PanelCount is the number of rows, not of panels placed.
    EXPECT_EQ(gm.PanelCount, static_cast<int>(gm.strPub3_Level.size()));
    return gm.strPub3_Level;
}

// ------------------------------------------------------------------ level text

const std::string kWorkedExample =
    "Level 1#\nr1/r1-2;1/r1;s1/g1/r2;a/r1;c3,25/f1#\nLevel 2#\nr1/t3-2c/x r1/f1#";

// The text splits at "#" into label, rows, label, rows and an empty end, so level 2 reads block 3.
// Within a block "/" parts the rows, and the stray "x " before r1 disappears. With the sequence
// "2,1", levels 3, 4 and 5 play levels 2, 1 and 2 again.
TEST(LevelText, WorkedExampleSelectsAndNormalisesBlocks) {
    EXPECT_EQ(SelectRows(kWorkedExample, nullptr, 1),
              (std::vector<std::string>{"r1", "r1-2;1", "r1;s1", "g1", "r2;a", "r1;c3,25", "f1"}));
    EXPECT_EQ(SelectRows(kWorkedExample, nullptr, 2), (std::vector<std::string>{"r1", "t3-2c", "r1", "f1"}));
    // Beyond the text without an after-sequence list: the empty last block, one empty row.
    EXPECT_EQ(SelectRows(kWorkedExample, nullptr, 3), (std::vector<std::string>{""}));
    const std::vector<std::string> level2 = SelectRows(kWorkedExample, nullptr, 2);
    const std::vector<std::string> level1 = SelectRows(kWorkedExample, nullptr, 1);
    EXPECT_EQ(SelectRows(kWorkedExample, "2,1", 3), level2);
    EXPECT_EQ(SelectRows(kWorkedExample, "2,1", 4), level1);
    EXPECT_EQ(SelectRows(kWorkedExample, "2,1", 5), level2);
}

// With three levels in the text, the sequence index is k = level - 3 - 1, wrapped around the
// number of entries. For "2,1", level 6 gives k = 2, which wraps to entry 0, so level 2 and its
// block 3 ("A2") are played. In "x,7,-3, 2" the fourth entry still counts as 2 despite its leading
// space.
TEST(LevelText, BlockSelectionTable) {
    const std::string withHash = "L#A1#L#A2#L#A3#";  // B = 7, H = 3
    const std::string noHash = "L#A1#L#A2#L#A3";     // B = 6, H = 3
    struct Case {
        const std::string* text;
        const char* after;
        int level;
        std::string firstRow;
    } cases[] = {
        {&withHash, nullptr, 1, "A1"},
        {&withHash, nullptr, 3, "A3"},
        {&withHash, nullptr, 4, ""},  // the empty block after the final "#"
        {&withHash, nullptr, 50, ""},
        {&withHash, "2,1", 3, "A3"},  // still inside the text
        {&withHash, "2,1", 4, "A2"},  // first entry
        {&withHash, "2,1", 5, "A1"},
        {&withHash, "2,1", 6, "A2"},
        {&withHash, "2", 4, "A2"},  // one entry replays one level for ever
        {&withHash, "2", 1000, "A2"},
        {&noHash, nullptr, 3, "A3"},
        {&noHash, nullptr, 9, "A3"},  // clamped to the last block
        {&noHash, "2,1", 3, "A1"},    // the last level itself is replaced: k = -1 takes the last entry
        {&noHash, "2,1", 4, "A2"},
        {&withHash, "x,7,-3, 2", 4, ""},  // not a number: the clamped block
        {&withHash, "x,7,-3, 2", 5, ""},  // level 7 does not exist
        {&withHash, "x,7,-3, 2", 6, ""},  // negative block index
        {&withHash, "x,7,-3, 2", 7, "A2"},
        {&withHash, "", 4, ""},
        {&withHash, nullptr, 0, "L"},  // level 0 reads block 0, a label
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " after " + (c.after ? c.after : "(none)"));
        std::vector<std::string> rows = SelectRows(*c.text, c.after, c.level);
        // The row list has at least one entry, if only an empty string, so rows[0] may be read
        // below.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], c.firstRow);
    }
}

TEST(LevelText, AfterSequenceLogLines) {
    LogCapture log;
    SelectRows("L#A1#L#A2#L#A3#", "2,1", 4);
    // The count is exact, so an added log line on this path fails the test even if both texts are
    // unchanged.
    ASSERT_EQ(log.Lines().size(), 2u);
    // Level 4 asks for block 2 * 4 - 1 = 7 of a text with blocks 0 to 6, so the sequence takes
    // over. Its first entry is 2, which leads to block 2 * 2 - 1 = 3, shown as varInt in the
    // second line.
    EXPECT_EQ(log.Lines()[0].second,
              "loopVal: 0 ,Lvl: 4 ,c_Lvl: 7 ,strArr2: 2 ,arrStr1/2: 3 ,num1: 1 ,num2: 2 ,num3: 0.25 ,num4: 0");
    EXPECT_EQ(log.Lines()[1].second,
              "AfterSeq: Lvl: 4 ,c_Lvl: 7 - [lvl]: 2 ,varInt: 3 ,arrId: 1 ,arrLenght: 7 -- Level Str:A2");
    log.Clear();
    SelectRows("L#A1#L#A2#L#A3#", "oops", 4);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1].second,
              "AfterSeq: Lvl: 4 ,c_Lvl: 7 - [lvl]: 1 ,varInt: 0 ,arrId: 1 ,arrLenght: 7 -- Level Str:");
}

// Spaces, line breaks and the letter x go, while commas and semicolons stay. The two slashes at
// the end leave two empty rows, which are kept, so the block gives four rows.
TEST(LevelText, NormalisationAndEmptyRows) {
    EXPECT_EQ(SelectRows("L# r1 ;c1,2x /\r\n\r\nxr2x//#", nullptr, 1),
              (std::vector<std::string>{"r1;c1,2", "r2", "", ""}));
}

// Text that is not a whole number, or is too large for a 32-bit integer, gives -1, so a caller
// cannot tell a refusal from the text "-1". The largest integer still passes, though as a float it
// is rounded to 2147483648. The result is also left in aflVar.
TEST(LevelText, FloatParseAcceptsWholeIntegersOnly) {
    GameManager gm;
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"0", 0}, {"1", 1}, {"25", 25}, {"100", 100}, {"-3", -3}, {"+7", 7}, {"0.5", -1},
                 {"", -1}, {"abc", -1}, {"12a", -1}, {"99999999999", -1}, {"2147483647", 2147483647.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(gm.FloatParse(c.text), c.value) << c.text;
        EXPECT_EQ(gm.aflVar, c.value) << c.text;
    }
}

// With SpawnTxt unset the manager disables itself and leaves the row list empty.
TEST(LevelText, WithoutLevelTextTheManagerStopsItself) {
    GameManager gm;
    gm.FormationSpawn();
    EXPECT_FALSE(gm.Enabled());
    EXPECT_TRUE(gm.strPub3_Level.empty());
}

// ------------------------------------------------------------------ track assembly

TEST(TrackBuild, WorkedExampleLevel1) {
    GameFixture f;
    f.options.levels = kWorkedExample;
    f.options.screenComponent = false;
    f.options.configure = [](GameManager& gm) { gm.ForceLevel = 1; };
    f.Build();
    f.RunFrames(1);
    GameManager& gm = f.gm();

    // Seven rows of length 10 start at -10 and end at 60. The reward field follows 3 further on,
    // at 63.
    EXPECT_EQ(PanelZs(gm), (std::vector<float>{-10, 0, 10, 20, 30, 40, 50, 63}));
    EXPECT_EQ(gm.List_BgPannels.back()->Name(), "reward_field(Clone)");
    EXPECT_EQ(gm.List_BgPannels.back()->Position(), (Vec3{0, 0.3f, 63}));
    EXPECT_EQ(gm.List_BgPannels.back()->Rotation(), Quat::Euler(0, 90, 0));
    // finRoadDist is where the finish row starts, finDist where it ends.
    EXPECT_FLOAT_EQ(gm.finRoadDist, 50);
    EXPECT_FLOAT_EQ(gm.finDist, 60);

    // Row 2 switches on its obstacle; row 4 is a gap that keeps its length.
    EXPECT_TRUE(gm.List_BgPannels[1]->FindChild("1")->ActiveSelf());
    EXPECT_FALSE(gm.List_BgPannels[3]->FindChild("1")->ActiveSelf());
    // The gap is a normal panel whose first child, the road, is switched off; that is how it keeps
    // its length.
    EXPECT_FALSE(gm.List_BgPannels[3]->Child(0)->ActiveSelf());

    std::vector<Piece> pieces = TrackPieces(gm);
    auto ramp = FindPiece(pieces, "ramp1(Clone)");
    ASSERT_TRUE(ramp.has_value());
    // The slope is asked for in row 3 but built with row 4, which starts at 20; the ramp stands
    // 1.8 past that start.
    EXPECT_FLOAT_EQ(ramp->pos.z, 21.8f);
    ASSERT_NE(Launcher(ramp), nullptr);
    // Jump_Pos runs from the start of the panel being jumped to 1 past its end: 20 and 30 + 1. The
    // jump speed below is that same end, 30.
    EXPECT_EQ(Launcher(ramp)->Jump_Pos, (Vec2{20, 31}));
    EXPECT_FLOAT_EQ(Launcher(ramp)->InfusedJumpSpeed, 30);

    auto arch = FindPiece(pieces, "arch(Clone)");
    ASSERT_TRUE(arch.has_value());
    // An arch stands in the middle of its panel, here 30 to 40.
    EXPECT_FLOAT_EQ(arch->pos.z, 35);
    auto coins = FindPiece(pieces, "c3(Clone)");
    ASSERT_TRUE(coins.has_value());
    // The coin token gives 25 percent of the panel from 40 to 50, so 40 + 2.5.
    EXPECT_FLOAT_EQ(coins->pos.z, 42.5f);

    auto fin = FindPiece(pieces, "finish(Clone)");
    ASSERT_TRUE(fin.has_value());
    EXPECT_EQ(fin->pos, (Vec3{0, 0.05f, 60}));
    ASSERT_NE(Launcher(fin), nullptr);
    EXPECT_FLOAT_EQ(Launcher(fin)->InfusedJumpSpeed, 0.5f);
    EXPECT_FLOAT_EQ(Launcher(fin)->InfusedJumpPower, 0.16f);  // FinisUp x the level's start speed
    EXPECT_TRUE(Launcher(fin)->LastJump);

    EXPECT_TRUE(f.log.Contains(LogLevel::Info, "spRoad: -10 - 1"));
    EXPECT_TRUE(f.log.Contains(LogLevel::Info, "ObstOn:1 -- under gObj: 1"));
    EXPECT_TRUE(f.log.Contains(LogLevel::Info, "temp: s1"));
    EXPECT_TRUE(f.log.Contains(LogLevel::Info, "TrampoS1: g1"));
    EXPECT_TRUE(f.log.Contains(LogLevel::Info, "oCount: 1 / 2 -- c3,25"));
    // Slope and arch tokens also pass the obstacle rule and name no child.
    EXPECT_TRUE(f.log.Contains(LogLevel::Warning, "Wrong Obstacle Name: s1 -- under parent 1(Clone)"));
    EXPECT_TRUE(f.log.Contains(LogLevel::Warning, "Wrong Obstacle Name: a -- under parent 2(Clone)"));
}

TEST(TrackBuild, WorkedExampleLevel2TrampolineCoins) {
    GameFixture f;
    f.options.levels = kWorkedExample;
    f.options.screenComponent = false;
    f.options.configure = [](GameManager& gm) { gm.ForceLevel = 2; };
    f.Build();
    f.RunFrames(1);
    GameManager& gm = f.gm();
    ASSERT_GE(gm.List_BgPannels.size(), 2u);
    GameObject* tramp = gm.List_BgPannels[1].Get();
    // The "c" at the end of the token asks for coins and is no part of the template's name.
    EXPECT_EQ(tramp->Name(), "t3-2(Clone)");
    EXPECT_TRUE(f.log.Contains("t3-2c -trmp- 0"));
    // The coin holder is added last, so it is the final child. Its three coins take the positions
    // of the first three children under the trampoline's first child.
    GameObject* holder = tramp->Child(tramp->ChildCount() - 1);
    ASSERT_EQ(holder->ChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(holder->Child(i)->Name(), "coin_tramp(Clone)");
        EXPECT_EQ(holder->Child(i)->Position(), tramp->Child(0)->Child(i)->Position());
    }
}

// Positions add up the panel lengths from -10, and -1 marks a distance that was never set. In the
// row with commas, r1,0.5 runs from -10 to -5, r1,1.5 to 10 and 1r to 20; zz9 places nothing; f1
// ends at 30 and the reward field stands at 33. A trampoline is pulled back only behind another
// one: 0, then 10 - 5 = 5, then 15 - 5 = 10, and the road after it starts at 20.
TEST(TrackBuild, PanelPlacementTable) {
    struct Case {
        const char* rows;
        std::vector<float> panels;
        float finRoadDist, finDist;
    } cases[] = {
        {"", {}, -1, -1},                                   // empty level
        {"//", {}, -1, -1},                                 // only empty rows
        {"1/x/;r1", {}, -1, -1},                            // no kind marker, empty token 0
        {"r1/r2", {-10, 0}, -1, 0},                         // no finish: the last panel's start
        {"r1/t3-2/t3-2/t3-2/r1", {-10, 0, 5, 10, 20}, -1, 20},  // trampolines pulled back 5 each
        {"r1/g1/r1", {-10, 0, 10}, -1, 10},                 // a gap keeps its length
        {"r1,0.5/r1,1.5/1r/zz9/f1", {-10, -5, 10, 20, 33}, 20, 30},  // road names with commas
        {"r1/tramp1/r1", {-10, 0, 20}, -1, 20},  // trampoline whose name holds road letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Level1 l(c.rows);
        EXPECT_EQ(PanelZs(l.gm()), c.panels);
        EXPECT_FLOAT_EQ(l.gm().finRoadDist, c.finRoadDist);
        EXPECT_FLOAT_EQ(l.gm().finDist, c.finDist);
    }
}

// A number up to 1 is a share of the panel and a larger one a percentage, so 1 means the far end
// while 2 means 2 percent: -10 + 0.2 = -9.8. Values over 100 stop at the end. A missing, negative
// or unreadable number puts the coin in the middle.
TEST(TrackBuild, CoinPositionRules) {
    struct Case {
        const char* token;
        float z;  // panel "1" runs from -10 to 0
    } cases[] = {{"c1,0", -10}, {"c1,1", 0}, {"c1,100", 0}, {"c1,2", -9.8f}, {"c1,0.5", -5},
                 {"c1", -5},    {"c1,-4", -5}, {"c1,250", 0}, {"c1,abc", -5}, {"xc1x,50", -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        Level1 l(std::string("r1;") + c.token);
        auto coin = FindPiece(l.pieces(), "c1(Clone)");
        ASSERT_TRUE(coin.has_value());
        EXPECT_NEAR(coin->pos.z, c.z, 1e-4);
    }
    Level1 unknown("r1;c9,50");
    EXPECT_EQ(unknown.pieces().size(), 1u);  // the panel alone
}

// A slope waits for the next row and is built at that panel, so its own row shows nothing. The
// number counts from 1: s3 becomes index 2, past the two ramps of the scene, and draws the
// warning. Onto a trampoline at 0 the jump ends at 3.5, not at the panel's end plus 1.
TEST(TrackBuild, SlopeRequests) {
    struct Case {
        const char* rows;
        int ramps;          // launch ramps placed
        float rampZ;        // first launch ramp
        Vec2 jumpPos;
        const char* warning;  // expected warning, or null for none about slopes
        std::vector<std::string> placed;  // the info lines of a placed ramp, in order
    } cases[] = {
        {"r1;s1/r1", 1, 1.8f, {0, 11}, nullptr, {"TrampoS1: r1"}},
        {"r1;s2/r1", 1, 1.8f, {0, 11}, nullptr, {"TrampoS1: r1"}},
        {"r1;s0/r1", 0, 0, {}, nullptr, {}},  // 0 places nothing, silently
        {"r1;s/r1", 0, 0, {}, nullptr, {}},
        {"r1;s3/r1", 0, 0, {}, "JumpSlope out of array lenght: pid 2 | r1", {}},
        // lands as on a trampoline
        {"r1;s1/t3-2/r1", 1, 1.8f, {0, 3.5f}, nullptr, {"TrampoS1: t3-2", "TrampoSpawnt3-2"}},
        {"r1;s1", 0, 0, {}, nullptr, {}},  // pending at the end of the level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Level1 l(c.rows);
        std::vector<Piece> pieces = l.pieces();
        int ramps = 0;
        for (const Piece& p : pieces) ramps += (p.name == "ramp1(Clone)" || p.name == "ramp2(Clone)") ? 1 : 0;
        EXPECT_EQ(ramps, c.ramps);
        if (c.ramps > 0) {
            // The number in the token picks the launch ramp, so either name can turn up.
            auto ramp = FindPiece(pieces, "ramp1(Clone)") ? FindPiece(pieces, "ramp1(Clone)")
                                                                  : FindPiece(pieces, "ramp2(Clone)");
            EXPECT_FLOAT_EQ(ramp->pos.z, c.rampZ);
            ASSERT_NE(Launcher(ramp), nullptr);
            EXPECT_EQ(Launcher(ramp)->Jump_Pos, c.jumpPos);
        }
        std::vector<std::string> placed;
        // rfind with position 0 tests for a prefix. Collecting the lines in log order also catches
        // a ramp that is reported twice.
        for (const auto& [level, text] : l.f.log.Lines())
            if (level == LogLevel::Info && text.rfind("Trampo", 0) == 0) placed.push_back(text);
        EXPECT_EQ(placed, c.placed);
        // A slope left over on the last row logs a warning with other words, "Slope request", so
        // that row rightly has null here.
        EXPECT_EQ(l.f.log.Contains(LogLevel::Warning, "JumpSlope"), c.warning != nullptr);
        if (c.warning) {
            EXPECT_TRUE(l.f.log.Contains(LogLevel::Warning, c.warning));
        }
    }
}

// The second number of s1,2 picks a landing ramp. It stands at the far end of the panel jumped
// onto, 0 to 10, and faces back. Its launcher is off, so the ramp serves for landing and does not
// throw the pair again.
TEST(TrackBuild, LandingRampStandsTurnedAtThePanelEndWithItsLauncherOff) {
    Level1 l("r1;s1,2/r1");
    auto landing = FindPiece(l.pieces(), "ramp2(Clone)");
    ASSERT_TRUE(landing.has_value());
    EXPECT_FLOAT_EQ(landing->pos.z, 10);
    EXPECT_EQ(landing->obj->Rotation(), Quat::Euler(0, 180, 0));
    EXPECT_FALSE(Launcher(landing)->Enabled());
    EXPECT_TRUE(Launcher(FindPiece(l.pieces(), "ramp1(Clone)"))->Enabled());
}

TEST(TrackBuild, SlopeBeforeFinishRowReadsTheRewardField) {
    Level1 l("r1;s1/f1");
    // The finish row's panel starts at 0 and ends at 10; the reward field (length 30) follows at 13.
    auto ramp = FindPiece(l.pieces(), "ramp1(Clone)");
    ASSERT_TRUE(ramp.has_value());
    // The field starts at 13, so the ramp is at 13 + 1.8. It ends at 13 + 30 = 43, which gives the
    // jump speed, and the jump's far mark is 1 more, 44.
    EXPECT_FLOAT_EQ(ramp->pos.z, 14.8f);
    EXPECT_EQ(Launcher(ramp)->Jump_Pos, (Vec2{13, 44}));
    EXPECT_FLOAT_EQ(Launcher(ramp)->InfusedJumpSpeed, 43);
    EXPECT_TRUE(l.f.log.Contains(LogLevel::Info, "TrampoS1: f1"));
}

TEST(TrackBuild, ASlopeOnTheLastRowIsDroppedSoARetryBuildsTheSameTrack) {
    Level1 l("r1/r1;s1");
    // tempStr carries a slope request from one row to the next. If it outlived the build, the
    // first row after a reset would receive a ramp the text never asked for there.
    EXPECT_EQ(l.gm().tempStr, "");
    EXPECT_TRUE(l.f.log.Contains(LogLevel::Warning, "Slope request s1 on the level's last row"));
    const size_t first = l.pieces().size();
    l.gm().LvlReset();
    l.f.RunFrames(1);
    EXPECT_FALSE(FindPiece(l.pieces(), "ramp1(Clone)"));
    EXPECT_EQ(l.pieces().size(), first);
}

// An empty level text, or rows that place no panel: the run must end, not run on
// over nothing.
TEST(TrackBuild, ALevelWithNoTrackFailsAtItsStartWithAnError) {
    // In "x9/q" the x is stripped, and neither "9" nor "q" names a kind of panel, so two non-empty
    // rows still give no track.
    for (const char* rows : {"", "//", "x9/q"}) {
        SCOPED_TRACE(rows);
        Level1 l(rows);
        EXPECT_TRUE(l.f.log.Contains(LogLevel::Error, "LvlRes: level 1 has no track"));
        l.f.Press();
        bool failed = false;
        // At most 600 steps, so a run that never fails ends the loop and is reported with its
        // position. GameOver from 2 up counts as failed.
        for (int i = 0; i < 30 * 20 && !failed; ++i) {
            l.f.Step();
            failed = l.gm().GameOver >= 2;
        }
        EXPECT_TRUE(failed) << "still running at z " << l.gm().PairZ();
    }
}

TEST(TrackBuild, Arches) {
    struct Case {
        const char* rows;
        const char* arch;
        std::vector<float> z;
    } cases[] = {
        {"r1;a/r2;a", "arch(Clone)", {-5, 5}},
        {"r1/r2,0.5;a/r1;a", "arch(Clone)", {0, 10}},  // a half-length road puts it at the start line
        {"r1/rb0.5;a", "arch(Clone)", {0}},
        {"r1;a2", "arch2(Clone)", {-5}},
        {"r1;a/f1;a", "arch(Clone)", {-5}},  // none in a finish row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Level1 l(c.rows);
        std::vector<float> z;
        for (const Piece& p : l.pieces())
            if (p.name == c.arch) z.push_back(p.pos.z);
        EXPECT_EQ(z, c.z);
    }
}

TEST(TrackBuild, ObstacleSwitches) {
    Level1 l("r1-2;1;2;obst_a;zz;0;t0");
    GameObject* panel = l.gm().List_BgPannels[0].Get();
    EXPECT_TRUE(panel->FindChild("1")->ActiveSelf());
    EXPECT_FALSE(panel->FindChild("2")->ActiveSelf());  // the name with a space wins
    EXPECT_TRUE(panel->FindChild("2 ")->ActiveSelf());
    EXPECT_TRUE(panel->FindChild("obst_a")->ActiveSelf());
    EXPECT_TRUE(l.f.log.Contains(LogLevel::Info, "ObstOn:2 -- under gObj: 2 "));
    int warnings = 0;
    for (const auto& [level, text] : l.f.log.Lines())
        if (level == LogLevel::Warning && text.find("Wrong Obstacle Name") != std::string::npos) ++warnings;
    // Only "zz" is warned about; "0" and "t0" switch nothing on and stay silent.
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(l.f.log.Contains(LogLevel::Warning, "Wrong Obstacle Name: zz -- under parent 1-2(Clone)"));
}

// On a finish row the two kinds of token part ways: c1,0 means the start of the reward field, 13,
// while "1" switches on the child of the row's own panel.
TEST(TrackBuild, FinishRowCoinsFollowTheRewardFieldAndObstaclesTheRowPanel) {
    Level1 l("r1/f1-2;c1,0;1");
    GameManager& gm = l.gm();
    ASSERT_EQ(gm.List_BgPannels.size(), 3u);
    EXPECT_TRUE(gm.List_BgPannels[1]->FindChild("1")->ActiveSelf());
    auto coin = FindPiece(l.pieces(), "c1(Clone)");
    ASSERT_TRUE(coin.has_value());
    EXPECT_FLOAT_EQ(coin->pos.z, 13);
}

// A ramp requested onto a panel without a road mesh: the panel's own length serves.
TEST(TrackBuild, RampOnPanelWithoutRoadMesh) {
    Level1 l("r1;s1,2/r1-2/r1", [](GameManager& gm) {
        GameObject* bare = GameObject::CreateTemplate("1-2");
        bare->SetLocalScale({1, 1, 2});
        gm.pBG_Pannels[3] = bare;
    });
    EXPECT_TRUE(l.f.log.Contains(LogLevel::Error, "No Under road mesh: id1 -- 1-2(Clone)"));
    EXPECT_EQ(PanelZs(l.gm()), (std::vector<float>{-10, 0, 20}));
    auto ramp = FindPiece(l.pieces(), "ramp1(Clone)");
    ASSERT_TRUE(ramp.has_value());
    // The panel runs from 0 to 20, so the jump's far mark is 21, and the landing ramp further down
    // stands at 20.
    EXPECT_EQ(Launcher(ramp)->Jump_Pos, (Vec2{0, 21}));
    EXPECT_FLOAT_EQ(Launcher(ramp)->InfusedJumpSpeed, 20);
    auto landing = FindPiece(l.pieces(), "ramp2(Clone)");
    ASSERT_TRUE(landing.has_value());
    EXPECT_FLOAT_EQ(landing->pos.z, 20);
}

// Without a reward template nothing stands in (the final jump lands past the
// finish and the level still ends); the designer gets an error.
TEST(TrackBuild, SceneWithoutRewardTemplatePlacesNoField) {
    Level1 l("r1/f1", {}, false);
    GameManager& gm = l.gm();
    EXPECT_TRUE(l.f.log.Contains(LogLevel::Error, "No reward field template"));
    EXPECT_EQ(PanelZs(gm), (std::vector<float>{-10, 0}));
    // The finish row still ends at 10: finDist comes from that row and does not need the field.
    EXPECT_FLOAT_EQ(gm.finDist, 10);
    for (const Piece& p : l.pieces()) EXPECT_EQ(p.name.find("reward"), std::string::npos) << p.name;
}

TEST(TrackBuild, NonsenseLevelTextGivesWarningsAndAPartialTrack) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>(rng() & 0xff));
    std::string manyRows;
    for (int i = 0; i < 5000; ++i) manyRows += "r1/";
    std::string wideRow = "r1";
    for (int i = 0; i < 100000; ++i) wideRow += ";zz";
    const std::string cases[] = {bytes, manyRows, wideRow, "r1;qq/rqq/tqq;;;/f1;s99,x;c,;,,;n", "r1/" + bytes};
    for (const std::string& rows : cases) {
        SCOPED_TRACE(rows.substr(0, 20));
        Level1 l(rows);
        l.f.RunFrames(30);
        // The builder stops at 2000 panels; the extra one leaves room for a reward field.
        EXPECT_LE(l.gm().List_BgPannels.size(), 2001u);
    }
    {
        Level1 named("r1;qq/rqq/f1");
        // "rqq" names no known road and takes up no length, so the finish row starts at 0, ends at
        // 10 and the field stands at 13.
        EXPECT_EQ(PanelZs(named.gm()), (std::vector<float>{-10, 0, 13}));
        EXPECT_TRUE(named.f.log.Contains(LogLevel::Warning, "Wrong Obstacle Name: qq"));
    }
    Level1 rows(manyRows);
    EXPECT_EQ(rows.gm().List_BgPannels.size(), 2000u);
    EXPECT_TRUE(rows.f.log.Contains(LogLevel::Warning, "Track too long"));
}

// ------------------------------------------------------------------ environment

std::vector<float> EnvZs(const GameManager& gm) {
    std::vector<float> z;
    for (const auto& p : gm.List_EnvirPanels) z.push_back(p->Position().z);
    return z;
}

TEST(Environment, FirstPanelsAndRecycle) {
    Level1 l("r1/r1/f1");
    GameManager& gm = l.gm();
    // eId is 0 after a reset, so the chain starts with template 1 (z scale 2).
    ASSERT_EQ(gm.List_EnvirPanels.size(), 3u);
    EXPECT_EQ(gm.List_EnvirPanels[0]->Name(), "env1(Clone)");
    EXPECT_EQ(gm.List_EnvirPanels[1]->Name(), "env0(Clone)");
    EXPECT_EQ(gm.List_EnvirPanels[0]->Position(), (Vec3{0, -175.2f, -15}));
    // Template 1 is 100 long and template 0 is 50, and they alternate: -15 + 100 = 85, then 85 +
    // 50 = 135.
    EXPECT_EQ(EnvZs(gm), (std::vector<float>{-15, 85, 135}));
    for (const auto& p : gm.List_EnvirPanels) {
        float turn = p->EulerAngles().y;
        // Turns are multiples of 90 degrees. The 0.01 shift keeps a value just under a multiple,
        // such as 89.999, from leaving a remainder near 90.
        EXPECT_NEAR(std::fmod(turn + 0.01f, 90.0f), 0.01f, 0.05f) << turn;
    }

    // The rearmost panel (length 100) moves ahead once the pair is 20 beyond its end.
    GameObject* rear = gm.List_EnvirPanels[0].Get();
    const Quat turn = rear->Rotation();
    // The rear panel ends at -15 + 100 = 85, so it is due once the pair passes 105; the two
    // positions lie just either side.
    gm.PlayerPivot->SetPosition({0, 0.25f, 104.9f});
    gm.BG_Move();
    EXPECT_EQ(EnvZs(gm), (std::vector<float>{-15, 85, 135}));
    gm.PlayerPivot->SetPosition({0, 0.25f, 105.1f});
    gm.BG_Move();
    EXPECT_EQ(EnvZs(gm), (std::vector<float>{85, 135, 235}));
    // The same object is moved, not replaced: it goes to the end of the list at 135 + 100 = 235,
    // keeps its turn, and the holder still has three children.
    EXPECT_EQ(gm.List_EnvirPanels.back().Get(), rear);
    EXPECT_EQ(rear->Rotation(), turn);
    EXPECT_EQ(gm.Env_Parent->ChildCount(), 3);
}

// With one template the index stays at 0 and panels follow each other at 50.
TEST(Environment, SingleTemplateIsUsedForEveryPanel) {
    Level1 l("r1", [](GameManager& gm) { gm.pEnvir_Pannels.resize(1); });
    EXPECT_EQ(l.gm().eId, 0);
    EXPECT_EQ(EnvZs(l.gm()), (std::vector<float>{-15, 35, 85}));
    for (const auto& p : l.gm().List_EnvirPanels) EXPECT_EQ(p->Name(), "env0(Clone)");
}

// Each step covers a tenth of the gap to the target, times the step length. The second missed arch
// first lowers the target by 0.1, down to no less than 0.16, and the speed eases toward the new
// value in the same step.
TEST(Environment, SpeedSlowdownAndMotion) {
    Level1 l("r1/r1/r1/r1/f1");
    GameManager& gm = l.gm();
    const float step = Time::FixedDeltaTime();
    struct Case {
        float speed, target, boost;
        int missed;
        float expectSpeed, expectTarget;
        int slowdowns;
    } cases[] = {
        {0.16f, 0.16f, 0, 0, 0.16f, 0.16f, 0},
        {0.16f, 0.5f, 0, 0, 0.16f + 0.34f * 0.1f * step, 0.5f, 0},
        {0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0},
        {0.5f, 0.5f, 0, 2, 0.5f - 0.1f * 0.1f * step, 0.4f, 1},  // two missed arches: one slowdown
        {0.2f, 0.2f, 0, 2, 0.2f - 0.04f * 0.1f * step, 0.16f, 1},  // never below the lower limit
        {0.16f, 0.16f, 0.5f, 0, 0.66f, 0.16f, 0},                 // a boost goes on top of the clamp
        {0.66f, 0.16f, 0.5f, 0, 1.0f + 0.5f, 0.16f, 0},           // and the next step eases from it
    };
    for (const Case& c : cases) {
        gm.MoveSpeed = c.speed;
        gm.move_targetSpeed = c.target;
        gm.moveBoost = c.boost;
        gm.ar_MissCount = c.missed;
        gm.ar_MissCount_Level = 0;
        const float z0 = gm.PairZ();
        gm.BG_Move();
        if (c.speed == 0.66f) {
            // From 0.66 the speed eases toward 0.16, is clamped to 0.16 to 1, and then gets the
            // boost of 0.5, ending near 1.16. The boost is outside the clamp, so the speed may
            // exceed 1.
            EXPECT_NEAR(gm.MoveSpeed, Clamp(0.66f + (0.16f - 0.66f) * 0.1f * step, 0.16f, 1.0f) + 0.5f, 1e-6);
        } else {
            EXPECT_NEAR(gm.MoveSpeed, c.expectSpeed, 1e-6);
        }
        EXPECT_NEAR(gm.move_targetSpeed, c.expectTarget, 1e-6);
        EXPECT_EQ(gm.ar_MissCount_Level, c.slowdowns);
        // A slowdown uses up the misses; a single miss stays counted for later.
        EXPECT_EQ(gm.ar_MissCount, c.missed >= 2 ? 0 : c.missed);
        // The pair moves by the speed as updated in this same step, divided by MoveAmp.
        EXPECT_NEAR(gm.PairZ() - z0, gm.MoveSpeed / gm.MoveAmp, 1e-5);
    }
}

// The marker runs from -140 to 140 as the pair goes from 0 to finDist, and is held at both ends.
// At 7.9 of 30 it stands at -140 + 73.7 = -66.3, and at 45 it stays at 140. The masks go off
// somewhere between 7.9 and 8.5.
TEST(Environment, TrailMasksOnlyNearTheStartAndProgressMarker) {
    Level1 l("r1/r1/r1/f1");  // finDist 30
    GameManager& gm = l.gm();
    struct Case {
        float z;
        bool masks;
        float markerX;
    } cases[] = {{-2.5f, true, -140}, {7.9f, true, -140 + 280 * 7.9f / 30}, {8.5f, false, -140 + 280 * 8.5f / 30},
                 {45, false, 140}};
    for (const Case& c : cases) {
        gm.PlayerPivot->SetPosition({0, 0.25f, c.z});
        gm.BG_Move();
        EXPECT_EQ(gm.StencilM1->ActiveSelf(), c.masks) << c.z;
        EXPECT_EQ(gm.StencilM2->ActiveSelf(), c.masks) << c.z;
        EXPECT_NEAR(gm.progress_point->LocalPosition().x, c.markerX, 1e-3) << c.z;
    }
}

// ------------------------------------------------------------------ Spawner

TEST(Spawner, LaysPanelsEndToEndEverySecondTurned) {
    struct Case {
        std::vector<float> scales;
        int count;
        std::vector<float> z;
        std::vector<bool> turned;
    } cases[] = {
        {{1}, 5, {-10, 10, 10, 30, 30}, {false, true, false, true, false}},
        {{1, 2}, 4, {-10, 20, 20, 50}, {false, true, false, true}},
        {{1}, 0, {}, {}},
        {{}, 3, {}, {}},
    };
    for (const Case& c : cases) {
        Engine engine;
        GameObject* host = GameObject::Create("Spawner");
        // The host stays inactive until its templates and count are set, so the build that follows
        // activation works on complete data.
        host->SetActive(false);
        Spawner* sp = host->AddComponent<Spawner>();
        for (size_t i = 0; i < c.scales.size(); ++i) {
            GameObject* t = GameObject::CreateTemplate("panel" + std::to_string(i));
            t->SetLocalScale({1, 1, c.scales[i]});
            sp->pBG_Pannels.push_back(t);
        }
        sp->PanelCount = c.count;
        host->SetActive(true);
        engine.Frame(1.0f / 30);
        // The parent is made even with a count of 0 or without templates; just the panel list
        // stays empty.
        ASSERT_TRUE(sp->BG_Parent);
        EXPECT_EQ(sp->BG_Parent->Name(), "BG_Parent");
        EXPECT_EQ(sp->BG_Parent->Parent(), host);
        std::vector<float> z;
        std::vector<bool> turned;
        for (const auto& p : sp->List_BgPannels) {
            z.push_back(p->Position().z);
            turned.push_back(p->Rotation() == Quat::Euler(0, 180, 0));
        }
        EXPECT_EQ(z, c.z);
        EXPECT_EQ(turned, c.turned);
    }
}

}  // namespace
}  // namespace tints
