#pragma once
// Seedable random numbers that come out the same on every compiler, library and machine
// (std::uniform_*_distribution does not), so a seeded run replays exactly.
//
// Generator: xoshiro128** (Blackman & Vigna), state seeded from the 64-bit seed by
// splitmix64.

#include <cstdint>

namespace tints {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);

    // The next raw 32-bit output.
    uint32_t NextU32();
    // Uniform in [0, 1): a multiple of 2^-24.
    float Value();
    // Uniform in [minIncl, maxIncl], both ends included; either order of the bounds.
    float Range(float minIncl, float maxIncl);
    // Uniform whole number in [minIncl, maxExcl); maxExcl <= minIncl gives minIncl.
    int Range(int minIncl, int maxExcl);

private:
    uint32_t s_[4];
};

}  // namespace tints
