/*
 * Builds sounds in mono float buffers. AddTone steps a phase through a single-cycle Wavetable,
 * weights each sample with Decay and adds it to what the buffer already holds. The filters,
 * Normalize and Seal then rework a buffer in place, and Mix adds one buffer into another. Start
 * times and lengths in seconds are rounded to samples, so a buffer needs the same rate in each
 * call.
 */
#include "audio/Synth.h"

#include <algorithm>
#include <cmath>

namespace tints::synth {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

Wavetable::Wavetable(std::initializer_list<float> harmonics) : table_(kSize + 1) {
    float peak = 0;
    for (int i = 0; i < kSize; ++i) {
        double v = 0;
        int h = 1;
        for (float w : harmonics) v += w * std::sin(kTwoPi * h++ * i / kSize);
        table_[i] = static_cast<float>(v);
        peak = std::max(peak, std::fabs(table_[i]));
    }
    if (peak > 0)
        for (float& x : table_) x /= peak;
    // The extra entry repeats the first, so At can read table_[i + 1] at the last index and run
    // smoothly into the next cycle.
    table_[kSize] = table_[0];
}

float Wavetable::At(double phase) const {
    const double p = (phase - std::floor(phase)) * kSize;
    // A tiny negative phase can round to exactly 1 after the floor, making p 4096; the cap then
    // gives i = 4095 and f = 1, which reads the repeated entry.
    const int i = std::min(static_cast<int>(p), kSize - 1);
    const float f = static_cast<float>(p - i);
    return table_[i] + (table_[i + 1] - table_[i]) * f;
}

const Wavetable& SineTable() {
    static const Wavetable t{1};
    return t;
}
const Wavetable& SoftSquareTable() {
    static const Wavetable t{1, 0, 0.28f, 0, 0.13f, 0, 0.07f, 0, 0.04f, 0, 0.02f};
    return t;
}
const Wavetable& SoftSawTable() {
    static const Wavetable t{1, 0.45f, 0.27f, 0.17f, 0.11f, 0.075f, 0.05f, 0.034f, 0.023f, 0.015f};
    return t;
}
const Wavetable& TriangleTable() {
    static const Wavetable t{1, 0, -0.111f, 0, 0.04f, 0, -0.0204f};
    return t;
}

float Noise::Next() { return Uniform() * 2.0f - 1.0f; }

float Noise::Uniform() {
    // xorshift32: enough for noise, the same everywhere.
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216, just below
    // 1.
    return static_cast<float>(s_ >> 8) * (1.0f / 16777216.0f);
}

void Svf::Set(float cutoffHz, float q, int rate) {
    const float fc = std::clamp(cutoffHz, 20.0f, static_cast<float>(rate) * 0.22f);
    f_ = 2.0f * std::sin(3.14159265f * fc / static_cast<float>(rate));
    damp_ = 1.0f / std::max(0.5f, q);
}

void Svf::Run(float x) {
    // The order matters: low_ takes the previous band_, high_ the new low_, band_ the new high_.
    // Each call advances the filter by one sample.
    low_ += f_ * band_;
    high_ = x - low_ - damp_ * band_;
    band_ += f_ * high_;
}

int Frames(float seconds, int rate) { return std::max(1, static_cast<int>(std::lround(seconds * static_cast<float>(rate)))); }

Buffer Silence(float seconds, int rate) { return Buffer(static_cast<size_t>(Frames(seconds, rate)), 0.0f); }

float Decay(float t, float attack, float tau) {
    if (t < 0) return 0;
    // An attack of 0 skips this branch, so there is no division by zero. Both branches meet at 1
    // when t equals attack.
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / std::max(1e-4f, tau));
}

void AddTone(Buffer& out, int rate, float at, const Tone& t) {
    const Wavetable& wave = t.wave ? *t.wave : SineTable();
    const int start = static_cast<int>(std::lround(at * static_cast<float>(rate)));
    const int n = Frames(t.length, rate);
    if (out.size() < static_cast<size_t>(start + n)) out.resize(static_cast<size_t>(start + n), 0.0f);
    double phase = 0;
    const float dt = 1.0f / static_cast<float>(rate);
    for (int i = 0; i < n; ++i) {
        const float time = static_cast<float>(i) * dt;
        float f = t.freq;
        // Equal times give equal pitch ratios: 440 to 880 Hz passes about 622 Hz halfway, then
        // holds 880 once the glide is over.
        if (t.freqEnd > 0 && t.glide > 0) f = t.freq * std::pow(t.freqEnd / t.freq, std::min(1.0f, time / t.glide));
        if (t.vibratoDepth > 0) f *= 1.0f + t.vibratoDepth * std::sin(6.2831853f * t.vibratoHz * time);
        // Summing the phase keeps the wave continuous while f changes; multiplying f by the time
        // would make it jump.
        phase += static_cast<double>(f) * dt;
        out[static_cast<size_t>(start + i)] += t.gain * Decay(time, t.attack, t.tau) * wave.At(phase);
    }
}

void LowPass(Buffer& b, float hz, int rate) {
    const float a = 1.0f - std::exp(-6.2831853f * hz / static_cast<float>(rate));
    float y = 0;
    for (float& x : b) x = (y += (x - y) * a);
}

void HighPass(Buffer& b, float hz, int rate) {
    const float a = 1.0f - std::exp(-6.2831853f * hz / static_cast<float>(rate));
    float low = 0;
    for (float& x : b) {
        low += (x - low) * a;
        x -= low;
    }
}

void Normalize(Buffer& b, float peak) {
    float m = 0;
    for (float x : b) m = std::max(m, std::fabs(x));
    if (m <= 0) return;
    const float k = peak / m;
    for (float& x : b) x *= k;
}

void Seal(Buffer& b, int rate, float inSeconds, float outSeconds) {
    const int n = static_cast<int>(b.size());
    const int in = std::min(n, Frames(inSeconds, rate));
    const int out = std::min(n, Frames(outSeconds, rate));
    // The first sample becomes 0, and the loop below does the same to the last. In a short buffer
    // the fades overlap and multiply.
    for (int i = 0; i < in; ++i) b[static_cast<size_t>(i)] *= static_cast<float>(i) / static_cast<float>(in);
    for (int i = 0; i < out; ++i) b[static_cast<size_t>(n - 1 - i)] *= static_cast<float>(i) / static_cast<float>(out);
}

void Mix(Buffer& dst, const Buffer& src, int rate, float at, float gain) {
    const size_t start = static_cast<size_t>(std::lround(at * static_cast<float>(rate)));
    if (dst.size() < start + src.size()) dst.resize(start + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[start + i] += src[i] * gain;
}

}  // namespace tints::synth
