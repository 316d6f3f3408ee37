// The recipes. Each effect is short, starts and ends on silence, is normalised to its
// own peak (the mix then balances them with bus levels) and keeps its weight in the
// mid range: a phone's speaker plays little below 200 Hz.
#include "audio/SoundBank.h"

#include <algorithm>
#include <cmath>

namespace tints {

using namespace synth;

namespace {

float Hz(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

// A bell: a few partials, the upper ones dying first.
void Bell(Buffer& b, int r, float at, float freq, float gain, float tau, float length) {
    length = std::max(length, 4.0f * tau);  // rings down to about -35 dB before its end
    const float partials[][3] = {{1.0f, 1.0f, 1.0f}, {2.0f, 0.32f, 0.5f}, {3.0f, 0.12f, 0.35f}, {4.17f, 0.05f, 0.2f}};
    for (const auto& p : partials) {
        Tone t;
        t.freq = freq * p[0];
        t.gain = gain * p[1];
        t.tau = tau * p[2];
        t.attack = 0.002f;
        t.length = length;
        AddTone(b, r, at, t);
    }
    // A slightly detuned twin for a little shimmer.
    Tone twin;
    twin.freq = freq * 1.0023f;
    twin.gain = gain * 0.35f;
    twin.tau = tau;
    twin.length = length;
    AddTone(b, r, at, twin);
}

// Filtered noise: a band swept from one centre to another over the sound, shaped by env.
template <class Env>
void NoiseSweep(Buffer& b, int r, float at, float length, float fromHz, float toHz, float q, float gain, uint32_t seed,
                Env env) {
    Noise n(seed);
    Svf f;
    const int start = static_cast<int>(std::lround(at * static_cast<float>(r)));
    const int frames = Frames(length, r);
    if (b.size() < static_cast<size_t>(start + frames)) b.resize(static_cast<size_t>(start + frames), 0.0f);
    for (int i = 0; i < frames; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(frames);
        if ((i & 15) == 0) f.Set(fromHz * std::pow(toHz / fromHz, u), q, r);
        b[static_cast<size_t>(start + i)] += gain * env(u) * f.Band(n.Next());
    }
}

// A short burst of high-passed noise: the grain of a crack.
void Crackle(Buffer& b, int r, float at, float tau, float length, float hpHz, float gain, uint32_t seed) {
    Buffer burst = Silence(length, r);
    Noise n(seed);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = n.Next() * Decay(static_cast<float>(i) / static_cast<float>(r), 0.0005f, tau);
    HighPass(burst, hpHz, r);
    HighPass(burst, hpHz, r);
    Mix(b, burst, r, at, gain);
}

Buffer Finish(Buffer b, int r, float peak, float highPassHz = 150) {
    HighPass(b, highPassHz, r);
    // The tail fades over a tenth of the sound (at most 150 ms): a ring is let go, not cut.
    const float seconds = static_cast<float>(b.size()) / static_cast<float>(r);
    Seal(b, r, 0.001f, std::clamp(seconds * 0.1f, 0.008f, 0.15f));
    Normalize(b, peak);
    return b;
}

Buffer MakeCoin(int r) {
    // The two-note ding, a fourth up: B5 then E6.
    Buffer b;
    Tone a;
    a.wave = &TriangleTable();
    a.freq = Hz(83);
    a.tau = 0.05f;
    a.length = 0.09f;
    AddTone(b, r, 0, a);
    Bell(b, r, 0.055f, Hz(88), 1.0f, 0.14f, 0.36f);
    LowPass(b, 7000, r);
    return Finish(b, r, 0.5f, 300);
}

Buffer MakeChime(int r) {
    // C5, soft: the mixer tunes it to the colour.
    Buffer b;
    Bell(b, r, 0, Hz(72), 1.0f, 0.42f, 1.1f);
    LowPass(b, 5000, r);
    return Finish(b, r, 0.34f, 200);
}

Buffer MakeWhoosh(int r) {
    Buffer b;
    NoiseSweep(b, r, 0, 0.55f, 450, 2600, 1.4f, 1.0f, 11, [](float u) {
        const float rise = std::min(1.0f, u / 0.35f);
        return rise * rise * (u < 0.35f ? 1.0f : std::exp(-(u - 0.35f) * 6.0f));
    });
    NoiseSweep(b, r, 0.02f, 0.5f, 900, 4200, 2.5f, 0.35f, 12, [](float u) { return std::sin(3.14159f * u); });
    return Finish(b, r, 0.4f, 250);
}

void CrackLayer(Buffer& b, int r, float gain, uint32_t seed) {
    Crackle(b, r, 0, 0.035f, 0.16f, 1800, gain, seed);
    Tone body;
    body.wave = &SoftSquareTable();
    body.freq = 620;
    body.freqEnd = 150;
    body.glide = 0.12f;
    body.tau = 0.06f;
    body.length = 0.22f;
    body.gain = gain * 0.55f;
    AddTone(b, r, 0.002f, body);
    Tone thump;
    thump.freq = 180;
    thump.freqEnd = 80;
    thump.glide = 0.08f;
    thump.tau = 0.05f;
    thump.length = 0.18f;
    thump.gain = gain * 0.6f;
    AddTone(b, r, 0, thump);
}

Buffer MakeHit(int r) {
    Buffer b;
    CrackLayer(b, r, 1.0f, 21);
    LowPass(b, 9000, r);
    return Finish(b, r, 0.7f, 140);
}

Buffer MakeShellBreak(int r) {
    Buffer b;
    CrackLayer(b, r, 1.0f, 31);
    Crackle(b, r, 0.06f, 0.05f, 0.2f, 1200, 0.7f, 32);
    Crackle(b, r, 0.15f, 0.04f, 0.16f, 2000, 0.45f, 33);
    // The pieces: glassy pings scattered over a third of a second.
    Noise n(34);
    for (int i = 0; i < 16; ++i) {
        Tone ping;
        ping.freq = 2300 + 3600 * n.Uniform();
        ping.tau = 0.02f + 0.04f * n.Uniform();
        ping.attack = 0.001f;
        ping.length = 0.16f;
        ping.gain = 0.22f * (1.0f - static_cast<float>(i) / 20.0f);
        AddTone(b, r, 0.03f + 0.34f * n.Uniform() * n.Uniform() + 0.012f * static_cast<float>(i), ping);
    }
    LowPass(b, 10000, r);
    return Finish(b, r, 0.8f, 140);
}

Buffer MakeTrampoline(int r) {
    Buffer b;
    Tone boing;
    boing.wave = &TriangleTable();
    boing.freq = 200;
    boing.freqEnd = 640;
    boing.glide = 0.13f;
    boing.attack = 0.004f;
    boing.tau = 0.17f;
    boing.length = 0.5f;
    boing.vibratoHz = 11;
    boing.vibratoDepth = 0.025f;
    AddTone(b, r, 0, boing);
    Tone octave = boing;
    octave.wave = &SineTable();
    octave.freq *= 2;
    octave.freqEnd *= 2;
    octave.gain = 0.25f;
    octave.tau = 0.1f;
    AddTone(b, r, 0, octave);
    Crackle(b, r, 0, 0.01f, 0.05f, 600, 0.25f, 41);
    return Finish(b, r, 0.55f, 160);
}

Buffer MakeRamp(int r) {
    Buffer b;
    NoiseSweep(b, r, 0, 0.45f, 350, 3000, 1.6f, 0.8f, 51, [](float u) { return std::sin(3.14159f * std::sqrt(u)); });
    Tone lift;
    lift.wave = &SoftSawTable();
    lift.freq = 170;
    lift.freqEnd = 560;
    lift.glide = 0.32f;
    lift.attack = 0.03f;
    lift.tau = 0.2f;
    lift.length = 0.42f;
    lift.gain = 0.45f;
    AddTone(b, r, 0, lift);
    LowPass(b, 4500, r);
    return Finish(b, r, 0.5f, 180);
}

Buffer MakeCharge(int r) {
    // A power-up: pentatonic stairs rising under a whoosh that rises with them.
    Buffer b;
    const int steps[] = {0, 4, 7, 12, 16, 19};
    for (int i = 0; i < 6; ++i) {
        Tone t;
        t.wave = &SoftSquareTable();
        t.freq = Hz(64.0f + static_cast<float>(steps[i]));
        t.attack = 0.004f;
        t.tau = 0.09f + 0.05f * static_cast<float>(i == 5);
        t.length = i == 5 ? 0.45f : 0.16f;
        t.gain = 0.35f + 0.06f * static_cast<float>(i);
        t.vibratoHz = 7;
        t.vibratoDepth = i == 5 ? 0.012f : 0;
        AddTone(b, r, 0.07f * static_cast<float>(i), t);
    }
    NoiseSweep(b, r, 0, 0.75f, 400, 5000, 1.8f, 0.5f, 61, [](float u) { return u * std::exp(-(u > 0.8f ? (u - 0.8f) * 12 : 0)); });
    LowPass(b, 6000, r);
    return Finish(b, r, 0.5f, 200);
}

Buffer MakeLanding(int r) {
    // A soft impact, then a major chord that rings.
    Buffer b;
    Tone thump;
    thump.freq = 190;
    thump.freqEnd = 70;
    thump.glide = 0.1f;
    thump.tau = 0.08f;
    thump.length = 0.25f;
    AddTone(b, r, 0, thump);
    Crackle(b, r, 0, 0.03f, 0.12f, 500, 0.35f, 71);
    for (float note : {72.0f, 76.0f, 79.0f}) Bell(b, r, 0.03f, Hz(note), 0.42f, 0.5f, 1.1f);
    LowPass(b, 7000, r);
    return Finish(b, r, 0.6f, 130);
}

Buffer MakeClick(int r) {
    Buffer b;
    Tone t;
    t.wave = &TriangleTable();
    t.freq = 1400;
    t.freqEnd = 1100;
    t.glide = 0.03f;
    t.attack = 0.001f;
    t.tau = 0.018f;
    t.length = 0.07f;
    AddTone(b, r, 0, t);
    Crackle(b, r, 0, 0.004f, 0.02f, 3000, 0.3f, 81);
    return Finish(b, r, 0.32f, 400);
}

Buffer MakeTick(int r) {
    // A wood block.
    Buffer b;
    Tone t;
    t.freq = 1850;
    t.attack = 0.0008f;
    t.tau = 0.016f;
    t.length = 0.09f;
    AddTone(b, r, 0, t);
    t.freq = 2780;
    t.gain = 0.35f;
    t.tau = 0.01f;
    AddTone(b, r, 0, t);
    Crackle(b, r, 0, 0.003f, 0.015f, 2500, 0.2f, 91);
    return Finish(b, r, 0.3f, 500);
}

Buffer MakePrompt(int r) {
    // "Look here": a soft rising fourth.
    Buffer b;
    Bell(b, r, 0, Hz(76), 0.8f, 0.12f, 0.25f);
    Bell(b, r, 0.13f, Hz(81), 1.0f, 0.28f, 0.6f);
    LowPass(b, 5000, r);
    return Finish(b, r, 0.36f, 250);
}

Buffer MakeComplete(int r) {
    // An arpeggio up to the octave, then the chord held with a little vibrato.
    Buffer b;
    const float notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) Bell(b, r, 0.09f * static_cast<float>(i), Hz(notes[i]), 0.7f, 0.25f, 0.5f);
    for (float note : {72.0f, 76.0f, 79.0f, 84.0f}) {
        Tone t;
        t.wave = &SoftSawTable();
        t.freq = Hz(note);
        t.attack = 0.04f;
        t.tau = 0.55f;
        t.length = 1.25f;
        t.gain = 0.16f;
        t.vibratoHz = 5.5f;
        t.vibratoDepth = 0.004f;
        AddTone(b, r, 0.36f, t);
    }
    Bell(b, r, 0.36f, Hz(96), 0.25f, 0.4f, 0.9f);
    Tone bass;
    bass.wave = &TriangleTable();
    bass.freq = Hz(48);
    bass.tau = 0.4f;
    bass.length = 1.0f;
    bass.gain = 0.5f;
    AddTone(b, r, 0.36f, bass);
    LowPass(b, 7000, r);
    return Finish(b, r, 0.65f, 120);
}

Buffer MakeFailed(int r) {
    // Falling, minor, a little sad: G, E flat, C, the last one sagging.
    Buffer b;
    const float notes[] = {67, 63, 60};
    for (int i = 0; i < 3; ++i) {
        Tone t;
        t.wave = &SoftSawTable();
        t.freq = Hz(notes[i]);
        if (i == 2) {
            t.freqEnd = t.freq * 0.97f;
            t.glide = 0.6f;
        }
        t.attack = 0.01f;
        t.tau = i == 2 ? 0.35f : 0.12f;
        t.length = i == 2 ? 0.8f : 0.24f;
        t.gain = 0.6f;
        t.vibratoHz = 5;
        t.vibratoDepth = 0.006f;
        AddTone(b, r, 0.2f * static_cast<float>(i), t);
    }
    LowPass(b, 2600, r);
    return Finish(b, r, 0.5f, 150);
}

Buffer MakeSparkle(int r) {
    Buffer b;
    Bell(b, r, 0, Hz(84), 1.0f, 0.28f, 0.7f);
    LowPass(b, 9000, r);
    return Finish(b, r, 0.3f, 300);
}

// ---- the music's instruments, each at peak 1; the songs set their levels.

Buffer MakePluck(int r) {
    // C5, marimba-like: a sine with a quickly dying fourth harmonic.
    Buffer b;
    Tone t;
    t.freq = Hz(72);
    t.attack = 0.003f;
    t.tau = 0.22f;
    t.length = 0.8f;
    AddTone(b, r, 0, t);
    t.freq *= 4;
    t.gain = 0.25f;
    t.tau = 0.03f;
    t.length = 0.2f;
    AddTone(b, r, 0, t);
    t.freq = Hz(72) * 2;
    t.gain = 0.15f;
    t.tau = 0.12f;
    AddTone(b, r, 0, t);
    return Finish(b, r, 1.0f, 120);
}

Buffer MakePad(int r) {
    // C4: three soft saws a few cents apart, slow in, slow out.
    Buffer b = Silence(3.2f, r);
    const float detune[] = {1.0f, 1.004f, 0.9965f};
    double phase[3] = {0, 0.33, 0.71};
    const float f = Hz(60);
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(r);
        const float env = std::min(1.0f, t / 0.35f) * std::min(1.0f, (3.2f - t) / 1.1f);
        float v = 0;
        for (int k = 0; k < 3; ++k) {
            phase[k] += static_cast<double>(f * detune[k]) / r;
            v += SoftSawTable().At(phase[k]);
        }
        b[i] = v * env * env;
    }
    LowPass(b, 1500, r);
    LowPass(b, 2500, r);
    return Finish(b, r, 1.0f, 100);
}

Buffer MakeBass(int r) {
    // C3, round but with enough upper harmonics to be heard on a phone.
    Buffer b;
    Tone t;
    t.wave = &TriangleTable();
    t.freq = Hz(48);
    t.attack = 0.006f;
    t.tau = 0.3f;
    t.length = 0.55f;
    AddTone(b, r, 0, t);
    t.wave = &SoftSawTable();
    t.gain = 0.3f;
    t.tau = 0.12f;
    AddTone(b, r, 0, t);
    LowPass(b, 1400, r);
    return Finish(b, r, 1.0f, 50);
}

Buffer MakeKick(int r) {
    Buffer b;
    Tone t;
    t.freq = 150;
    t.freqEnd = 50;
    t.glide = 0.06f;
    t.attack = 0.001f;
    t.tau = 0.09f;
    t.length = 0.3f;
    AddTone(b, r, 0, t);
    Crackle(b, r, 0, 0.004f, 0.02f, 2000, 0.15f, 101);
    return Finish(b, r, 1.0f, 35);
}

Buffer MakeSnare(int r) {
    Buffer b;
    Crackle(b, r, 0, 0.07f, 0.25f, 1500, 1.0f, 111);
    for (float f : {180.0f, 330.0f}) {
        Tone t;
        t.freq = f;
        t.tau = 0.05f;
        t.length = 0.15f;
        t.gain = 0.45f;
        AddTone(b, r, 0, t);
    }
    LowPass(b, 8000, r);
    return Finish(b, r, 1.0f, 120);
}

Buffer MakeHat(int r) {
    Buffer b;
    Crackle(b, r, 0, 0.018f, 0.06f, 7000, 1.0f, 121);
    return Finish(b, r, 1.0f, 5000);
}

// How a colour set's song goes.
struct Style {
    int key;            // semitones from C
    float bpm;
    int chords[4];      // scale degrees (0 = I) of the four bars of a phrase
    uint32_t seed;      // for the tune
};

// One per colour set, in the order of the sets: morning blue, peach, mint, lavender,
// candy pink, lemon. The cooler sets go slower, the warm and bright ones quicker.
constexpr Style kStyles[SoundBank::kColourSets] = {
    {0, 100, {0, 4, 5, 3}, 7},    // C: I V vi IV
    {2, 96, {0, 5, 3, 4}, 11},    // D: I vi IV V
    {-5, 106, {0, 3, 5, 4}, 5},   // G: I IV vi V
    {-3, 90, {5, 3, 0, 4}, 3},    // A minor feel: vi IV I V (in C, down a third)
    {5, 112, {0, 4, 5, 3}, 13},   // F: I V vi IV
    {-2, 116, {0, 2, 3, 4}, 17},  // B flat: I iii IV V
};

// Semitones of major-scale degree d (may run past the octave).
int Degree(int d) {
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    const int oct = d >= 0 ? d / 7 : -((-d + 6) / 7);
    return major[((d % 7) + 7) % 7] + 12 * oct;
}

// Pentatonic degree p (0, 2, 4, 7, 9 and their octaves) in semitones.
int Penta(int p) {
    static const int penta[5] = {0, 2, 4, 7, 9};
    const int oct = p >= 0 ? p / 5 : -((-p + 4) / 5);
    return penta[((p % 5) + 5) % 5] + 12 * oct;
}

}  // namespace

float SoundBank::Rate(float semitones) { return std::pow(2.0f, semitones / 12.0f); }

int SoundBank::KeyOf(int colourSet) {
    const int n = kColourSets;
    return kStyles[((colourSet % n) + n) % n].key;
}

SoundBank::SoundBank(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : 48000) {
    const int r = rate_;
    buffers_.resize(kSoundCount);
    buffers_[static_cast<int>(Sfx::Coin)] = MakeCoin(r);
    buffers_[static_cast<int>(Sfx::Cross)] = MakeChime(r);
    buffers_[static_cast<int>(Sfx::Arch)] = MakeWhoosh(r);
    buffers_[static_cast<int>(Sfx::Hit)] = MakeHit(r);
    buffers_[static_cast<int>(Sfx::ShellBreak)] = MakeShellBreak(r);
    buffers_[static_cast<int>(Sfx::Trampoline)] = MakeTrampoline(r);
    buffers_[static_cast<int>(Sfx::Ramp)] = MakeRamp(r);
    buffers_[static_cast<int>(Sfx::Charge)] = MakeCharge(r);
    buffers_[static_cast<int>(Sfx::Landing)] = MakeLanding(r);
    buffers_[static_cast<int>(Sfx::Click)] = MakeClick(r);
    buffers_[static_cast<int>(Sfx::Tick)] = MakeTick(r);
    buffers_[static_cast<int>(Sfx::Prompt)] = MakePrompt(r);
    buffers_[static_cast<int>(Sfx::Complete)] = MakeComplete(r);
    buffers_[static_cast<int>(Sfx::Failed)] = MakeFailed(r);
    buffers_[kSoundBell] = MakeSparkle(r);
    buffers_[kSoundPluck] = MakePluck(r);
    buffers_[kSoundPad] = MakePad(r);
    buffers_[kSoundBass] = MakeBass(r);
    buffers_[kSoundKick] = MakeKick(r);
    buffers_[kSoundSnare] = MakeSnare(r);
    buffers_[kSoundHat] = MakeHat(r);
    for (const Buffer& b : buffers_) data_.push_back(SoundData{b.data(), static_cast<int>(b.size())});

    notes_.resize(kColourSets);
    for (int set = 0; set < kColourSets; ++set) BuildSong(set);
    for (int set = 0; set < kColourSets; ++set)
        songs_.push_back(Song{notes_[set].data(), static_cast<int>(notes_[set].size()), 128, kStyles[set].bpm});
}

void SoundBank::BuildSong(int set) {
    const Style& s = kStyles[set];
    std::vector<SongNote>& out = notes_[set];
    auto note = [&](int step, uint16_t sound, float semitonesFromSoundsNote, float gain, float pan) {
        out.push_back(SongNote{static_cast<uint16_t>(step), sound, Rate(semitonesFromSoundsNote), gain, pan});
    };
    Noise rnd(s.seed);
    // The tune's shape: a two-bar motif (rhythm and steps up or down), its answer varied.
    const int rhythmA[] = {0, 3, 6, 8, 10, 12};
    const int rhythmB[] = {0, 2, 4, 8, 11};
    int contour[12];
    for (int& c : contour) c = static_cast<int>(rnd.Uniform() * 5.0f) - 2;
    int tune = 10;  // pentatonic degree, around E5..A5
    for (int bar = 0; bar < 8; ++bar) {
        const int step0 = bar * 16;
        const int chord = s.chords[bar % 4];
        const int root = Degree(chord);
        // Chords: a triad around C4 .. C5 on the pad, held through the bar.
        const float pans[3] = {-0.35f, 0.0f, 0.35f};
        for (int k = 0; k < 3; ++k) {
            int semis = s.key + Degree(chord + 2 * k);
            while (semis > 7) semis -= 12;
            while (semis < -5) semis += 12;
            note(step0, kSoundPad, static_cast<float>(semis), 0.16f, pans[k]);
        }
        // Bass on the root, a fifth above on the last eighth.
        int bassRoot = s.key + root;
        while (bassRoot > 6) bassRoot -= 12;
        while (bassRoot < -5) bassRoot += 12;
        note(step0, kSoundBass, static_cast<float>(bassRoot), 0.42f, 0);
        note(step0 + 6, kSoundBass, static_cast<float>(bassRoot), 0.3f, 0);
        note(step0 + 8, kSoundBass, static_cast<float>(bassRoot), 0.36f, 0);
        note(step0 + 14, kSoundBass, static_cast<float>(bassRoot + 7), 0.26f, 0);
        // Drums.
        note(step0, kSoundKick, 0, 0.5f, 0);
        note(step0 + 8, kSoundKick, 0, 0.45f, 0);
        if (bar % 4 == 3) note(step0 + 10, kSoundKick, 0, 0.3f, 0);
        note(step0 + 4, kSoundSnare, 0, 0.2f, 0.1f);
        note(step0 + 12, kSoundSnare, 0, 0.22f, 0.1f);
        for (int h = 0; h < 16; h += 2) note(step0 + h, kSoundHat, 0, h % 4 == 2 ? 0.1f : 0.06f, 0.35f);
        // The tune rests in the first two bars, then plays the motif and its answer.
        if (bar < 2) continue;
        const bool answer = bar >= 6;
        const int* rhythm = bar % 2 == 0 ? rhythmA : rhythmB;
        const int count = bar % 2 == 0 ? 6 : 5;
        for (int i = 0; i < count; ++i) {
            const int step = rhythm[i];
            int d = contour[(bar % 2) * 6 + i];
            if (answer) d = -d;
            tune = std::clamp(tune + d, 6, 14);
            int semis = s.key + Penta(tune) - 12;  // the pluck sounds C5 at 0
            // On the beat, lean to the chord: move to the nearest chord tone.
            if (step % 8 == 0) {
                int best = semis, bestDist = 99;
                for (int k = -7; k <= 7; ++k) {
                    const int rel = ((semis + k - s.key - root) % 12 + 12) % 12;
                    if ((rel == 0 || rel == 4 || rel == 7 || rel == 3) && std::abs(k) < bestDist) {
                        best = semis + k;
                        bestDist = std::abs(k);
                    }
                }
                semis = best;
            }
            if (bar == 7 && i == count - 1) semis = s.key + (s.key > 2 ? -12 : 0);  // home at the end
            note(step0 + step, kSoundPluck, static_cast<float>(semis), step % 4 == 0 ? 0.3f : 0.22f, -0.15f);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const SongNote& a, const SongNote& b) { return a.step < b.step; });
}

}  // namespace tints
