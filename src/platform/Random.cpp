#include "platform/Random.h"

namespace tints {

namespace {

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

void Random::Seed(uint64_t seed) {
    uint64_t sm = seed;
    const uint64_t a = SplitMix64(sm);
    const uint64_t b = SplitMix64(sm);
    s_[0] = static_cast<uint32_t>(a);
    s_[1] = static_cast<uint32_t>(a >> 32);
    s_[2] = static_cast<uint32_t>(b);
    s_[3] = static_cast<uint32_t>(b >> 32);
    // The all-zero state would repeat zeros forever; splitmix64 practically never yields
    // it, but a fixed fallback makes it impossible.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Random::NextU32() {
    const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

float Random::Value() { return static_cast<float>(NextU32() >> 8) * (1.0f / 16777216.0f); }

float Random::Range(float minIncl, float maxIncl) {
    // 2^24 evenly spaced points from 0 to 1, both included (division is exact at the ends).
    const float u = static_cast<float>(NextU32() >> 8) / 16777215.0f;
    // The two-product form hits both bounds exactly at u = 0 and u = 1.
    const float v = minIncl * (1.0f - u) + maxIncl * u;
    const float lo = minIncl < maxIncl ? minIncl : maxIncl;
    const float hi = minIncl < maxIncl ? maxIncl : minIncl;
    return v < lo ? lo : (v > hi ? hi : v);
}

int Random::Range(int minIncl, int maxExcl) {
    if (maxExcl <= minIncl) return minIncl;
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(maxExcl) - minIncl);
    // Lemire's multiply-and-reject: unbiased for every span.
    uint64_t m = static_cast<uint64_t>(NextU32()) * span;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < span) {
        const uint32_t threshold = static_cast<uint32_t>(-span) % span;
        while (low < threshold) {
            m = static_cast<uint64_t>(NextU32()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(minIncl) + static_cast<int64_t>(m >> 32));
}

}  // namespace tints
