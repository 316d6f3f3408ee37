// The audio room: the mixer on its own (mixing, the ceiling, fades, the sequencer, no
// allocation while it renders), offline renders of a level through the whole game
// (sound where the trace says sounds start, silence elsewhere, the Sound and Music
// settings), and the settings panel pressed by a finger script and kept across runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ads/AdsDisplay.h"
#include "app/CommandLine.h"
#include "app/GameSetup.h"
#include "app/HeadlessRunner.h"
#include "app/RunSession.h"
#include "audio/Audio.h"
#include "audio/Mixer.h"
#include "audio/SoundBank.h"
#include "audio/SoundSettings.h"
#include "audio/WavFile.h"
#include "game/GameManager.h"
#include "platform/AdSdk.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/UI.h"

#include <unistd.h>

// ---- allocation counting: every operator new of this test binary passes here, and
// counts while a test asks it to (on the counting thread only). The compiler cannot see
// that new and delete below are one malloc/free pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Zeroed before each measured call and read after it by the same thread, so relaxed ordering is
// enough: no other data is published through this counter.
std::atomic<long> g_allocations{0};
// Per thread, so an allocation made by another thread while the measured call runs is not charged
// to it.
thread_local bool t_counting = false;
}  // namespace

// malloc(0) may return null, which operator new must not do for a zero-size request, so zero
// becomes one byte. Null from malloc here therefore means failure and turns into bad_alloc.
void* operator new(std::size_t n) {
    if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Goes through the scalar form, which does the counting, so an array allocation adds one and not
// two.
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms too, so every plain new and delete of the binary is one malloc/free
// family (the sanitizers' own new must never meet this delete).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    // Same counting as the throwing form, but a failed malloc comes back as null, since a noexcept
    // function must not throw.
    if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The size is ignored because free finds the block from its pointer alone.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tints {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

// ------------------------------------------------------------------ the mixer alone

// Two test sounds: a steady level (so sums and gains read plainly) and a short one.
struct TestSounds {
    // One second of 0.25 at kRate. Tests that measure a level must do so within those 48000
    // frames, before the voice runs out.
    std::vector<float> steady = std::vector<float>(kRate, 0.25f);
    // 480 samples at 48 kHz, 10 ms.
    std::vector<float> shortOne = std::vector<float>(480, 0.5f);
    SoundData data[2];
    TestSounds() {
        // The entries point into this object's own vectors, so the object has to outlive the mixer
        // that plays them; each test declares it before its mixers.
        data[0] = {steady.data(), static_cast<int>(steady.size())};
        data[1] = {shortOne.data(), static_cast<int>(shortOne.size())};
    }
};

// With just a sound index this asks for unit gain, centre pan, the effects bus and no delay, which
// is the baseline the expected levels are computed from.
MixCommand PlayCmd(uint16_t sound, float gain = 1, float pan = 0, Bus bus = Bus::Effects, uint32_t delay = 0) {
    MixCommand c;
    c.kind = MixCommand::Kind::Play;
    c.sound = sound;
    c.gain = gain;
    c.pan = pan;
    c.bus = bus;
    c.delay = delay;
    return c;
}

// For the requests that name no sound. What value means depends on the kind: a level for BusGain,
// 1 for on with Pause and GamePause; StopBus is sent with just a bus.
MixCommand Cmd(MixCommand::Kind kind, float value = 0, Bus bus = Bus::Effects) {
    MixCommand c;
    c.kind = kind;
    c.value = value;
    c.bus = bus;
    return c;
}

// Output is interleaved stereo, two floats per frame: frame f has its left sample at 2 * f and its
// right at 2 * f + 1. The tests index the result that way throughout.
std::vector<float> Render(Mixer& m, int frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    m.Render(out.data(), frames);
    return out;
}

TEST(Mixer, SumsVoicesWithGainAndPanAfterTheirShortFadeIn) {
    TestSounds s;
    struct Case {
        const char* what;
        std::vector<MixCommand> plays;
        float left, right;
    } cases[] = {
        {"one voice in the centre", {PlayCmd(0)}, 0.25f, 0.25f},
        {"two voices add", {PlayCmd(0), PlayCmd(0, 0.5f)}, 0.375f, 0.375f},
        {"hard left", {PlayCmd(0, 1, -1)}, 0.25f * 1.41421356f, 0},
        {"hard right at half gain", {PlayCmd(0, 0.5f, 1)}, 0, 0.125f * 1.41421356f},
    };
    for (const Case& c : cases) {
        // A new mixer for each case, so voices and glides of the previous case cannot add to the
        // sum.
        Mixer m(kRate);
        m.SetSounds(s.data, 2);
        for (const MixCommand& p : c.plays) ASSERT_TRUE(m.Push(p));
        const std::vector<float> out = Render(m, 4800);
        EXPECT_NEAR(out[0], 0, 0.01f) << c.what << ": a voice starts from silence";
        const size_t at = 2 * 2400;  // 50 ms in: fades and glides are done
        EXPECT_NEAR(out[at], c.left, 1e-3f) << c.what;
        EXPECT_NEAR(out[at + 1], c.right, 1e-3f) << c.what;
    }
}

TEST(Mixer, NeverPassesTheCeilingHoweverLoudTheVoices) {
    TestSounds s;
    Mixer m(kRate);
    m.SetSounds(s.data, 2);
    // Even one steady voice reaches 0.25 × 4 = 1.0 here, already above the ceiling, and the short
    // sound reaches 2.0, so the limiter must work from the start.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(m.Push(PlayCmd(i % 2, 4.0f)));
    const std::vector<float> out = Render(m, 9600);
    float peak = 0;
    for (float x : out) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, Mixer::kCeiling);
    // The lower bound matters as much as the ceiling: a mixer that answered overload with silence
    // would pass the check above.
    EXPECT_GT(peak, 0.85f) << "the limiter holds the level at the ceiling, it does not drop it";
    EXPECT_LT(m.LimiterGain(), 1.0f);

    // The same as 16-bit samples: -1 dBFS is 29204 of 32767.
    Mixer m16(kRate);
    m16.SetSounds(s.data, 2);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(m16.Push(PlayCmd(0, 4.0f)));
    std::vector<int16_t> pcm(2 * 4800);
    m16.RenderS16(pcm.data(), 4800);
    // One step above 29204 leaves room for rounding in the conversion to integers. Widening to int
    // before abs keeps -32768 representable when negated.
    for (int16_t x : pcm) ASSERT_LE(std::abs(static_cast<int>(x)), 29205);
}

// The largest step between neighbouring samples of one channel: a click shows as a jump.
float LargestStep(const std::vector<float>& out, size_t from, size_t to) {
    float step = 0;
    for (size_t i = from + 2; i < to; i += 2) step = std::max(step, std::fabs(out[i] - out[i - 2]));
    return step;
}

TEST(Mixer, StartsStopsAndStealsWithoutClicks) {
    TestSounds s;
    {
        // A stop fades the bus's voices out over the stop fade, in small steps.
        Mixer m(kRate);
        m.SetSounds(s.data, 2);
        m.Push(PlayCmd(0, 2.0f, 0, Bus::Music));
        std::vector<float> before = Render(m, 2400);
        // The last of the 2400 frames, with the fade-in over: 0.25 × gain 2 = 0.5.
        EXPECT_NEAR(before[2 * 2399], 0.5f, 1e-3f);
        // A voice starting at full level would show one step of 0.5, fifty times this limit.
        EXPECT_LT(LargestStep(before, 0, before.size()), 0.01f) << "the fade-in";
        m.Push(Cmd(MixCommand::Kind::StopBus, 0, Bus::Music));
        std::vector<float> after = Render(m, 2400);
        EXPECT_LT(LargestStep(after, 0, after.size()), 0.01f) << "the fade-out";
        // Taken from the mixer's own constant, so the half-way and after-fade positions below move
        // with it if the fade length changes. The render of 2400 frames must stay longer than the
        // fade plus 10 frames.
        const int fadeFrames = static_cast<int>(Mixer::kStopFadeSeconds * kRate);
        EXPECT_GT(std::fabs(after[2 * (fadeFrames / 2)]), 0.1f) << "still fading half-way";
        // Exactly zero, not merely near it: a finished fade must leave no residue, and the voice
        // must then be given back, as the next check shows.
        EXPECT_EQ(after[2 * (fadeFrames + 10)], 0.0f) << "silent after the fade";
        EXPECT_EQ(m.ActiveVoices(), 0);
    }
    {
        // A full pool: a new voice takes the oldest of its bus, and the cut is smoothed.
        Mixer m(kRate);
        m.SetSounds(s.data, 2);
        // Fills the pool exactly, with quiet voices of 0.25 × 0.1 = 0.025 each, so that any
        // further play has to take a voice.
        for (int i = 0; i < Mixer::kVoices; ++i) m.Push(PlayCmd(0, 0.1f));
        std::vector<float> full = Render(m, 2400);
        EXPECT_EQ(m.ActiveVoices(), Mixer::kVoices);
        for (int i = 0; i < 4; ++i) m.Push(PlayCmd(0, 0.1f));
        std::vector<float> stolen = Render(m, 2400);
        EXPECT_EQ(m.ActiveVoices(), Mixer::kVoices);
        // Compares the last left sample of one render with the first left sample of the next,
        // since LargestStep sees no further than its own buffer. Four voices cut dead would drop
        // the sum by 4 × 0.025 = 0.1 before limiting, five times what is allowed.
        EXPECT_LT(std::fabs(stolen[0] - full[full.size() - 2]), 0.02f) << "no jump where the voices were cut";
        EXPECT_LT(LargestStep(stolen, 0, stolen.size()), 0.02f);
    }
}

// Each case plays the steady sound on both buses, at gain 1 for effects (0.25) and 0.5 for music
// (0.125). The unequal levels let the sum tell which bus was changed. Ducking and a standing game
// lower the music alone; Pause takes both down to 0.
TEST(Mixer, BusLevelsMuteOneBusAndPauseSilencesAll) {
    TestSounds s;
    struct Case {
        const char* what;
        std::vector<MixCommand> setup;
        float expected;  // left channel, effects 0.25 + music 0.125
    } cases[] = {
        {"both buses", {}, 0.375f},
        {"effects muted", {Cmd(MixCommand::Kind::BusGain, 0, Bus::Effects)}, 0.125f},
        {"music muted", {Cmd(MixCommand::Kind::BusGain, 0, Bus::Music)}, 0.25f},
        {"music ducked", {Cmd(MixCommand::Kind::Duck, 1.0f)}, 0.25f + 0.125f * Mixer::kDuckLevel},
        {"the game stands still", {Cmd(MixCommand::Kind::GamePause, 1)}, 0.25f + 0.125f * Mixer::kGamePauseLevel},
        {"paused", {Cmd(MixCommand::Kind::Pause, 1)}, 0},
    };
    for (const Case& c : cases) {
        Mixer m(kRate);
        m.SetSounds(s.data, 2);
        // The setup goes in ahead of the plays and the result is read at the last frame of the
        // render, so the check sees the settled level and not the way there.
        for (const MixCommand& cmd : c.setup) m.Push(cmd);
        m.Push(PlayCmd(0));
        m.Push(PlayCmd(0, 0.5f, 0, Bus::Music));
        const std::vector<float> out = Render(m, 24000);  // half a second: glides are done
        EXPECT_NEAR(out[2 * 23999], c.expected, 2e-3f) << c.what;
    }
}

TEST(Mixer, SequencerStartsNotesOnTheirSampleAndLoops) {
    TestSounds s;
    // 120 bpm: a 16th-note step is 6000 samples at 48 kHz; a 16-step loop is 2 s.
    const SongNote notes[] = {{4, 1, 1.0f, 1.0f, 0.0f}};
    // One note on step 4 of a 16-step loop. It is due at 4 × 6000 = 24000 samples, and again one
    // loop of 96000 samples later, at 120000.
    const Song song{notes, 1, 16, 120};
    Mixer m(kRate);
    m.SetSounds(s.data, 2);
    m.SetSongs(&song, 1);
    MixCommand start;
    start.kind = MixCommand::Kind::Song;
    start.sound = 0;
    m.Push(start);
    // 126000 frames, long enough to hold the second start at 120000.
    const std::vector<float> out = Render(m, 2 * kRate + 30000);
    // Gives the first frame from the given one whose left sample is not zero, or -1 if the rest is
    // silent. It compares with exact zero, so a start found on the expected frame also means that
    // the fade-in's first sample is already above zero.
    auto firstSoundAfter = [&](int from) {
        for (int i = from; i < static_cast<int>(out.size() / 2); ++i)
            if (out[2 * static_cast<size_t>(i)] != 0.0f) return i;
        return -1;
    };
    EXPECT_EQ(firstSoundAfter(0), 24000);
    // Searching from 25000 skips the first note, whose 480 samples end at 24480.
    EXPECT_EQ(firstSoundAfter(25000), 2 * kRate + 24000) << "the loop comes round";
}

TEST(Mixer, RenderAllocatesNothingAndARingThatIsFullDropsRequests) {
    // The real sounds and songs, a busy mix: effects, delayed notes, steals, the music.
    SoundBank bank(kRate);
    Mixer m(kRate);
    m.SetSounds(bank.Sounds(), bank.SoundCount());
    m.SetSongs(bank.Songs(), bank.SongCount());
    MixCommand song;
    song.kind = MixCommand::Kind::Song;
    song.sound = 2;
    m.Push(song);
    // Allocated once, ahead of the loop, so the output buffer never shows up in the count.
    std::vector<float> out(2 * 1024);
    long counted = 0;
    // 400 blocks of 1024 frames are about 8.5 seconds of sound, time for voices to end, be stolen
    // and be started again.
    for (int block = 0; block < 400; ++block) {
        if (block % 3 == 0)
            for (int k = 0; k < 6; ++k)
                m.Push(PlayCmd(static_cast<uint16_t>((block + k) % static_cast<int>(Sfx::Count)), 1, 0, Bus::Effects,
                               static_cast<uint32_t>(k * 300)));
        if (block % 50 == 0) m.Push(Cmd(MixCommand::Kind::Duck, 0.5f));
        // The counted stretch holds nothing but Render. Pushes stay outside it, and so does any
        // gtest macro, which may allocate for its own messages.
        g_allocations = 0;
        t_counting = true;
        m.Render(out.data(), 1024);
        t_counting = false;
        // Summed over the blocks and checked once at the end, so an allocation in a single rare
        // block still fails the test.
        counted += g_allocations.load();
    }
    EXPECT_EQ(counted, 0) << "Render allocated";

    // This mixer never renders, so nothing empties its ring and the requests pile up.
    Mixer idle(kRate);
    int pushed = 0;
    while (idle.Push(PlayCmd(0)) && pushed < 10000) ++pushed;
    EXPECT_EQ(pushed, 256) << "the ring holds a fixed number of requests, then refuses";
}

// ------------------------------------------------------------------ whole runs

struct GameRun {
    // Stays -1 unless RunHeadless returns, so a run that never got that far does not read as
    // success.
    int exitCode = -1;
    std::string trace;
    WavData wav;
    fs::path dataDir;
};

class TempDir {
public:
    // The process id separates test processes running at once and the counter separates
    // directories within one. An earlier process may have had the same id, hence the removal of
    // leftovers before creating.
    TempDir() {
        static int counter = 0;
        path_ = fs::temp_directory_path() / ("tints-audio-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code form reports failure without throwing, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // An empty name gives the directory itself, which is how the tests pass it to Play as the
    // output place.
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string ReadAll(const fs::path& p) {
    // Binary, so that no newline translation hides or creates a difference when two WAV files are
    // compared.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes all three settings explicitly. It has to run before Play on the same directory, because
// the run reads its settings from this file.
void SetPrefs(const fs::path& dataDir, const SoundSettings& s) {
    PreferenceStore prefs(dataDir / "preferences.txt");
    SaveSoundSetting(&prefs, SoundSetting::Sound, s.sound);
    SaveSoundSetting(&prefs, SoundSetting::Music, s.music);
    SaveSoundSetting(&prefs, SoundSetting::Haptics, s.haptics);
}

// tints --headless as main runs it, with the given extra flags, in `dataDir`.
GameRun Play(const fs::path& dataDir, const std::string& tag, std::vector<std::string> extra, const fs::path& out) {
    // These are process-wide and outlive a run. Several runs share one test process, so without
    // the reset the score or state of one would carry into the next and equal flags could give
    // different output.
    GameManager::instance.Reset();
    GameManager::Score_S = 0;
    GameManager::Distance_S = 0;
    Ads::AdsDisplay::DeleteSave = -1;
    GameRun run;
    run.dataDir = dataDir;
    // The tag names both output files, so runs that share an output directory need different tags
    // or the later one overwrites the earlier.
    std::vector<std::string> args = {"--headless", "--no-ads", "--data-dir", dataDir.string(), "--trace",
                                     (out / (tag + ".jsonl")).string(), "--audio-out", (out / (tag + ".wav")).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const ParseResult parsed = ParseCommandLine(args);
    // EXPECT and not ASSERT: gtest's fatal checks return without a value, which a function
    // returning GameRun cannot do. The callers assert on exitCode instead.
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    {
        // Declared first in this block, so it is destroyed last, after the engine and the setup.
        // The block ends before the trace and WAV files are read back, so the session is closed by
        // then.
        RunSession session;
        std::string error;
        EXPECT_TRUE(session.Open(parsed.options, error)) << error;
        GameSetup setup;
        Engine engine;
        EXPECT_TRUE(SetUpGame(parsed.options, engine, setup, error)) << error;
        run.exitCode = RunHeadless(parsed.options, engine, session);
        // Cleared while the setup and the session still exist, as the objects in the engine may
        // refer to them.
        engine.Clear();
    }
    // The installed SDK is global too; taking it out keeps it from reaching into the next run.
    AdSdk::Install(nullptr);
    run.trace = ReadAll(out / (tag + ".jsonl"));
    std::string error;
    EXPECT_TRUE(ReadWav((out / (tag + ".wav")).string(), run.wav, error)) << error;
    return run;
}

struct TraceFrame {
    double t = 0;
    std::vector<std::string> sfx;
    int haptic = 0;
};

// The trace's "t", "sfx" and "haptic" of every line.
std::vector<TraceFrame> Frames(const std::string& trace) {
    std::vector<TraceFrame> frames;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        TraceFrame f;
        // A plain text search, not a JSON parser: 4 is the length of the key with its quotes and
        // colon, and atof stops at the first character that is not part of the number. The 7 and 9
        // below are key lengths in the same way.
        f.t = std::atof(line.c_str() + line.find("\"t\":") + 4);
        const size_t s = line.find("\"sfx\":[");
        // A line without a sound list yields no frame, while an empty list yields a frame with no
        // names. Callers depend on the latter to get the time of quiet frames.
        if (s == std::string::npos) continue;
        const size_t e = line.find(']', s);
        const std::string list = line.substr(s + 7, e - s - 7);
        // q stands on an opening quote; the step finds its closing quote and then the next opening
        // one. For "coin","cross" q is 0, the closing quote 5, the next opening quote 7, then
        // none. This relies on names without escaped quotes or a closing bracket.
        for (size_t q = list.find('"'); q != std::string::npos; q = list.find('"', list.find('"', q + 1) + 1))
            f.sfx.push_back(list.substr(q + 1, list.find('"', q + 1) - q - 1));
        f.haptic = std::atoi(line.c_str() + line.find("\"haptic\":") + 9);
        frames.push_back(f);
    }
    return frames;
}

// Peak of both channels from t0 to t1 seconds.
float Peak(const WavData& w, double t0, double t1) {
    // Callers pass times slightly before an event, which can be negative near the start, so the
    // lower end is clamped. Doubling after the cast to whole frames makes the index even, so the
    // window starts on a left sample: 0.5 s at 48 kHz is frame 24000, index 48000.
    const size_t a = static_cast<size_t>(std::max(0.0, t0) * w.sampleRate) * 2;
    // Clamped to the file's length, so a window reaching past the end measures what there is; an
    // empty window gives 0.
    const size_t b = std::min(w.samples.size(), static_cast<size_t>(t1 * w.sampleRate) * 2);
    int peak = 0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(static_cast<int>(w.samples[i])));
    return static_cast<float>(peak) / 32767.0f;
}

// Replays the stored solution of level 3, so the run passes the same events at the same times
// whenever it is rendered. A shorter duration just cuts the run earlier.
std::vector<std::string> Level3(const std::string& seconds = "30") {
    return {"--level", "3", "--seconds", seconds, "--input", std::string(TINTS_SOURCE_DIR) + "/assets/solutions/level_03.txt"};
}

class AudioRun : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each gets its own empty directory, removed when
    // the test ends.
    TempDir dir;
};

TEST_F(AudioRun, OfflineRenderSoundsWhereTheTraceStartsSoundsAndIsSilentElsewhere) {
    // Music off, so the effects stand alone.
    SetPrefs(dir / "data", SoundSettings{true, false, true});
    const GameRun run = Play(dir / "data", "level3", Level3(), dir / "");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.wav.sampleRate, 48000);
    EXPECT_EQ(run.wav.channels, 2);
    const std::vector<TraceFrame> frames = Frames(run.trace);
    ASSERT_FALSE(frames.empty());
    // Half the sample count is the frame count, two channels being interleaved. The tolerance is a
    // single sample, so a block too many or too few fails.
    EXPECT_NEAR(static_cast<double>(run.wav.samples.size() / 2) / 48000.0, frames.back().t, 1.0 / 48000)
        << "the file runs exactly as long as game time";

    std::vector<double> starts;
    std::vector<std::string> names;
    for (const TraceFrame& f : frames) {
        for (const std::string& s : f.sfx) names.push_back(s);
        if (!f.sfx.empty()) starts.push_back(f.t);
        // At least 1 and not exactly 1, because the trace keeps the strongest pulse of a frame and
        // something else in it may ask for more.
        if (std::find(f.sfx.begin(), f.sfx.end(), "coin") != f.sfx.end()) {
            EXPECT_GE(f.haptic, 1) << "a coin pulses";
        }
    }
    for (const char* expected : {"cross", "coin", "charge", "landing", "complete"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    // Each start is heard in the 60 ms after its frame (the frame's sounds start with it).
    for (double t : starts) EXPECT_GT(Peak(run.wav, t - 0.034, t + 0.06), 0.02f) << "a sound at " << t;
    // Far from any start (the longest effect is under 2 s): digital silence.
    int quietSpans = 0;
    // Far enough in the past that the opening of the level counts as quiet until a first sound
    // comes up.
    double last = -10;
    size_t next = 0;
    // Half-second windows, a quarter second apart. Starts up to a window's end are taken into
    // last, so a start inside the window makes t - last negative and skips it. With a sound at 3.1
    // s, the windows at 2.75 to 5.0 s are skipped and the one at 5.25 s is checked, 2.15 s after
    // it.
    for (double t = 0; t + 0.5 < frames.back().t; t += 0.25) {
        while (next < starts.size() && starts[next] <= t + 0.5) last = starts[next++];
        const bool nearStart = t - last < 2.0 || (next < starts.size() && starts[next] < t + 0.5);
        if (nearStart) continue;
        ++quietSpans;
        EXPECT_EQ(Peak(run.wav, t, t + 0.5), 0.0f) << "no sound starts near " << t;
    }
    // Without this, a level so busy that each window was skipped would pass having checked no
    // silence.
    EXPECT_GT(quietSpans, 0) << "the level has stretches without events";
    EXPECT_LE(Peak(run.wav, 0, frames.back().t), Mixer::kCeiling);
}

TEST_F(AudioRun, SoundAndMusicSettingsSilenceTheirBusAndTheSameFlagsGiveTheSameBytes) {
    struct Case {
        const char* tag;
        SoundSettings settings;
        bool effectsHeard, musicHeard;
    } cases[] = {
        {"all", {true, true, true}, true, true},
        {"no-sound", {false, true, true}, false, true},
        {"no-music", {true, false, true}, true, false},
        {"neither", {false, false, true}, false, false},
    };
    for (const Case& c : cases) {
        // Own data directory for each case, so no setting saved by one is read by the next.
        const fs::path data = dir / (std::string(c.tag) + "-data");
        SetPrefs(data, c.settings);
        const GameRun run = Play(data, c.tag, Level3("12"), dir / "");
        ASSERT_EQ(run.exitCode, 0) << c.tag;
        // 2.6 .. 5.4 s holds no effect in this level's first seconds: music alone.
        const std::vector<TraceFrame> frames = Frames(run.trace);
        // The span checked is wider than the one measured, 3.0 to 5.4 s: an effect started shortly
        // before could still be ringing inside it. If the level's script changes, this fails first
        // and says why.
        bool effectInWindow = false;
        for (const TraceFrame& f : frames)
            if (!f.sfx.empty() && f.t > 1.9 && f.t < 5.45) effectInWindow = true;
        ASSERT_FALSE(effectInWindow) << "the window chosen for the music must hold no effect";
        // Comparing two booleans tests both directions: music must be there when it is on and
        // absent when it is off.
        EXPECT_EQ(Peak(run.wav, 3.0, 5.4) > 0.005f, c.musicHeard) << c.tag << ": music";
        // The crossings at 5.5 .. 6 s: effects (over the music when it plays).
        const float crossing = Peak(run.wav, 5.5, 6.1), musicAlone = Peak(run.wav, 3.0, 5.4);
        // Measured against the music's own peak, so loud music is not taken for an effect; the
        // 0.02 margin absorbs the music's variation between the two windows.
        EXPECT_EQ(crossing > musicAlone + 0.02f, c.effectsHeard) << c.tag << ": effects";
        if (!c.effectsHeard && !c.musicHeard) {
            EXPECT_EQ(Peak(run.wav, 0, 12), 0.0f) << "all silent";
        }
    }
    // The same flags twice: the same file, byte for byte.
    SetPrefs(dir / "again-data", SoundSettings{});
    Play(dir / "again-data", "again", Level3("12"), dir / "");
    EXPECT_EQ(ReadAll(dir / "all.wav"), ReadAll(dir / "again.wav"));
}

TEST_F(AudioRun, SettingsPanelIsPressableByAFingerScriptAndPersistsAcrossRuns) {
    const fs::path data = dir / "data";
    // The gear first by a tap on its place (top left), then the rows by name.
    std::ofstream(dir / "settings.txt") << "0.3 tap 0.1 0.885\n"
                                           "0.6 click Btn_Music\n"
                                           "0.8 click Btn_Haptics\n"
                                           "1.0 click Btn_Close\n";
    // No preferences are written beforehand, so this run starts on the defaults and whatever the
    // file holds afterwards came from the panel.
    const GameRun first = Play(data, "first",
                           {"--level", "1", "--seconds", "2", "--input", (dir / "settings.txt").string()}, dir / "");
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_NE(first.trace.find("\"sfx\":[\"click\"]"), std::string::npos);
    EXPECT_EQ(first.trace.find("\"IntroAnim\":1"), std::string::npos) << "pressing the gear does not start the run";
    {
        PreferenceStore prefs(data / "preferences.txt");
        // The fallback of -1 is a value the panel does not store, so it tells a missing key from a
        // saved 0 or 1.
        EXPECT_EQ(prefs.GetInt("Tints_Sound", -1), -1) << "untouched: not written, reads as on";
        EXPECT_EQ(prefs.GetInt("Tints_Music", -1), 0);
        EXPECT_EQ(prefs.GetInt("Tints_Haptics", -1), 0);
        EXPECT_EQ(LoadSoundSettings(&prefs), (SoundSettings{true, false, false}));
    }

    // A second run reads them back: the panel shows them, music is silent, and the
    // panel turns music on again.
    std::ofstream(dir / "again.txt") << "1.0 click Btn_Settings\n1.4 click Btn_Music\n";
    // The same data directory as the first run, which is what carries the settings over.
    const GameRun second = Play(data, "second", {"--level", "1", "--seconds", "3", "--input", (dir / "again.txt").string()},
                            dir / "");
    ASSERT_EQ(second.exitCode, 0);
    // The window closes before the first press at 1.0 s, because Sound is still on and a press
    // makes a click of its own.
    EXPECT_EQ(Peak(second.wav, 0.0, 0.95), 0.0f) << "music off from the saved setting";
    EXPECT_GT(Peak(second.wav, 1.6, 3.0), 0.01f) << "music back on after the toggle";
    PreferenceStore prefs(data / "preferences.txt");
    EXPECT_EQ(prefs.GetInt("Tints_Music", -1), 1);
}

TEST_F(AudioRun, HitsAndTheShellBreakingAreHeardAndAskForMediumAndHeavyPulses) {
    // Holding from the start runs level 7 into two obstacles: a hit, then the last one.
    std::ofstream(dir / "hold.txt") << "0.5 down\n";
    // Runs on default settings, so music plays under the hits; the 0.3 threshold below is set well
    // above the 0.02 used where effects stand alone.
    const GameRun run = Play(dir / "data", "hold", {"--level", "7", "--seconds", "12", "--input", (dir / "hold.txt").string()},
                             dir / "");
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::pair<std::string, int>> seen;
    for (const TraceFrame& f : Frames(run.trace))
        for (const std::string& s : f.sfx)
            if (s == "hit" || s == "shell_break") {
                seen.emplace_back(s, f.haptic);
                EXPECT_GT(Peak(run.wav, f.t - 0.034, f.t + 0.06), 0.3f) << s << " at " << f.t;
            }
    // Compares the whole list, so the order, the number of events and the pulse strength must all
    // match; a hit reported twice would fail.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"hit", 2}, {"shell_break", 3}}));
}

// A platform's motor that remembers its pulses.
struct PulseLog final : HapticsDevice {
    std::vector<Haptic> pulses;
    void Pulse(Haptic h) override { pulses.push_back(h); }
};

TEST(AudioSystemHaptics, TheTraceGetsTheStrongestAskedAndTheMotorOnlyWhenVibrationIsOn) {
    for (bool on : {true, false}) {
        // Constructing the system makes it the one the static Audio calls reach, until it is
        // destroyed at the end of the pass.
        AudioSystem audio(SoundSettings{true, true, on});
        PulseLog motor;
        audio.SetHaptics(&motor);
        // The strongest comes in the middle, so keeping the first or the last request would give
        // the wrong answer.
        Audio::Vibrate(Haptic::Light);
        Audio::Vibrate(Haptic::Heavy);
        Audio::Vibrate(Haptic::Medium);
        EXPECT_EQ(audio.ThisFrame().haptic, Haptic::Heavy) << "the frame's strongest, whatever the setting";
        // The motor receives each of the three requests as it is made, not just the strongest.
        // With vibration off it gets none, though the frame still records Heavy, which keeps
        // traces the same for both settings.
        EXPECT_EQ(motor.pulses.size(), on ? 3u : 0u);
        // Ends the frame's record, so a strong pulse does not linger and mask weaker ones in later
        // frames.
        audio.EndFrame();
        EXPECT_EQ(audio.ThisFrame().haptic, Haptic::None);
        EXPECT_EQ(audio.ThisFrame().count, 0);
    }
    Audio::Vibrate(Haptic::Heavy);  // no system installed: nothing, and no crash
}

TEST(SoundSettingsStore, MissingKeysAreOnAndABadValueWarnsAndReadsOn) {
    TempDir dir;
    PreferenceStore prefs(dir / "p.txt");
    EXPECT_EQ(LoadSoundSettings(&prefs), SoundSettings{});
    // A null store is accepted and reads as the defaults.
    EXPECT_EQ(LoadSoundSettings(nullptr), SoundSettings{});
    prefs.SetInt("Tints_Sound", 0);
    // Neither 0 nor 1, so not a value the setting can have.
    prefs.SetInt("Tints_Music", 7);
    // Created before the load, as the warning is issued during it.
    LogCapture log;
    const SoundSettings s = LoadSoundSettings(&prefs);
    EXPECT_FALSE(s.sound);
    EXPECT_TRUE(s.music);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Tints_Music holds 7"));
}

}  // namespace
}  // namespace tints
