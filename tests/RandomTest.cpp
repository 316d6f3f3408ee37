/*
 * Pins the random generator's exact output and the edges of its ranges. Each test seeds its own
 * generators with constants, so the sampled checks see the same draws on every run.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

namespace tints {
namespace {

// Takes the generator by reference, so a second call continues the sequence where the first
// stopped.
std::vector<uint32_t> Draw(Random& r, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(r.NextU32());
    return out;
}

TEST(Random, SameSeedSameSequenceOnEveryBuild) {
    // Fixed outputs (checked against an independent xoshiro128** + splitmix64): a change
    // here breaks every recorded replay and stored hash.
    Random r(1);
    EXPECT_EQ(Draw(r, 4), (std::vector<uint32_t>{1695105466u, 1423115009u, 634581793u, 1068227753u}));

    Random a(12345), b(12345), c(12346);
    const auto seqA = Draw(a, 100);
    EXPECT_EQ(seqA, Draw(b, 100));
    EXPECT_NE(seqA, Draw(c, 100));

    // Seeding again must discard the state left by 100 draws and return to the sequence's start.
    a.Seed(12345);
    EXPECT_EQ(Draw(a, 100), seqA);
}

TEST(Random, ValueStaysInHalfOpenUnitRange) {
    Random r(7);
    float lo = 1, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // About 200 of the 20000 draws should fall in each outer hundredth.
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
}

TEST(Random, FloatRangeIncludesBothEnds) {
    struct Case {
        float a, b;
    };
    // Equal ends must give exactly 3, and reversed ends are accepted.
    const Case cases[] = {{2.1f, 2.65f}, {-10, 10}, {3, 3}, {5, -5}, {0, 1e-6f}};
    Random r(3);
    for (const Case& c : cases) {
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        float seenLo = hi, seenHi = lo;
        for (int i = 0; i < 5000; ++i) {
            const float v = r.Range(c.a, c.b);
            ASSERT_GE(v, lo) << c.a << ".." << c.b;
            ASSERT_LE(v, hi) << c.a << ".." << c.b;
            seenLo = std::min(seenLo, v);
            seenHi = std::max(seenHi, v);
        }
        // The slack is one percent of the span: for -10..10 some draw must reach -9.8 or lower.
        EXPECT_LE(seenLo, lo + (hi - lo) * 0.01f);
        EXPECT_GE(seenHi, hi - (hi - lo) * 0.01f);
    }
}

TEST(Random, IntRangeExcludesTheUpperBound) {
    Random r(9);
    std::set<int> seen;
    for (int i = 0; i < 4000; ++i) seen.insert(r.Range(-4, 4));
    // Equality proves both that nothing falls outside and that all eight values occur.
    EXPECT_EQ(seen, (std::set<int>{-4, -3, -2, -1, 0, 1, 2, 3}));

    struct Case {
        int min, maxExcl, expected;
    };
    // An empty or reversed range yields min: (7, 2) gives 7.
    const Case degenerate[] = {{5, 5, 5}, {5, 6, 5}, {7, 2, 7}, {INT_MIN, INT_MIN, INT_MIN}};
    for (const Case& c : degenerate) EXPECT_EQ(r.Range(c.min, c.maxExcl), c.expected);

    for (int i = 0; i < 1000; ++i) {
        const int v = r.Range(INT_MIN, INT_MAX);  // the widest span must not overflow
        ASSERT_LT(v, INT_MAX);
    }
}

}  // namespace
}  // namespace tints
