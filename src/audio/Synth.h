// Building blocks of the game's sounds, all made at start-up from these: band-limited
// wavetable oscillators, noise, envelopes and simple filters. Mono float buffers at one
// sample rate. Deterministic: the noise is a seeded generator of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tints::synth {

using Buffer = std::vector<float>;

// One cycle of a wave made of harmonics (weights of harmonic 1, 2, ...), read with
// linear interpolation. Harmonics above the Nyquist frequency of the note are not
// there to alias because the tables are built for the highest note we play.
class Wavetable {
public:
    static constexpr int kSize = 4096;
    explicit Wavetable(std::initializer_list<float> harmonics);
    float At(double phase) const;  // phase in cycles, any value

private:
    std::vector<float> table_;
};

const Wavetable& SineTable();
const Wavetable& SoftSquareTable();  // odd harmonics, gently rolled off
const Wavetable& SoftSawTable();     // all harmonics, gently rolled off
const Wavetable& TriangleTable();

// White noise in [-1, 1).
class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
    float Next();
    float Uniform();  // [0, 1)

private:
    uint32_t s_;
};

// A state-variable filter: low-, band- and high-pass of one input per call.
class Svf {
public:
    void Set(float cutoffHz, float q, int rate);
    float Low(float x) { Run(x); return low_; }
    float Band(float x) { Run(x); return band_; }
    float High(float x) { Run(x); return high_; }

private:
    void Run(float x);
    float f_ = 0.1f, damp_ = 1, low_ = 0, band_ = 0, high_ = 0;
};

Buffer Silence(float seconds, int rate);
// Seconds to samples (at least 1).
int Frames(float seconds, int rate);

// exp(-t / tau) after an attack of `attack` seconds (linear rise).
float Decay(float t, float attack, float tau);

// A tone from start to end frequency (exponential glide over `glide` seconds) with an
// attack and exponential decay, added into `out` from `at` seconds on.
struct Tone {
    const Wavetable* wave = nullptr;
    float freq = 440, freqEnd = 0;  // freqEnd 0: no glide
    float glide = 0;
    float attack = 0.003f, tau = 0.2f;
    float length = 0.5f;
    float gain = 1;
    float vibratoHz = 0, vibratoDepth = 0;  // depth as a share of the frequency
};
void AddTone(Buffer& out, int rate, float at, const Tone& t);

void LowPass(Buffer& b, float hz, int rate);
void HighPass(Buffer& b, float hz, int rate);
// Scales to this peak.
void Normalize(Buffer& b, float peak);
// Short fades at both ends, so the sound starts and ends on silence.
void Seal(Buffer& b, int rate, float inSeconds = 0.001f, float outSeconds = 0.008f);
// Mixes src into dst from `at` seconds on (dst grows when needed).
void Mix(Buffer& dst, const Buffer& src, int rate, float at, float gain);

}  // namespace tints::synth
