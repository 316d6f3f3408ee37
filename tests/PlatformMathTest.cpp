#include <gtest/gtest.h>

#include "platform/Curve.h"
#include "platform/Math.h"

using namespace tints;

namespace {
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Lerp(0, 10, 1.5f), 10);  // clamped
    EXPECT_FLOAT_EQ(Lerp(0, 10, -1), 0);
    EXPECT_FLOAT_EQ(Lerp(2, 4, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(InverseLerp(3, 3, 7), 0);  // a == b never divides by zero
    EXPECT_FLOAT_EQ(InverseLerp(0, 10, 15), 1);
    EXPECT_FLOAT_EQ(InverseLerp(0, 10, 2.5f), 0.25f);
    // a approaches b at rate k: one step covers dt * k of the way, never more.
    EXPECT_FLOAT_EQ(Approach(0, 10, 2, 0.1f), 2);
    EXPECT_FLOAT_EQ(Approach(0, 10, 50, 0.1f), 10);
}

TEST(Math, VectorEqualityHasTolerance) {
    EXPECT_EQ(Vec3(1, 2, 3), Vec3(1 + 1e-6f, 2, 3));
    EXPECT_NE(Vec3(1, 2, 3), Vec3(1.001f, 2, 3));
}

TEST(Math, EulerConventions) {
    struct Case {
        Vec3 euler, in, out;
    } cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},    // yaw right turns forward into +x
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // pitch down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},    // roll
        {{0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
        // z first, then x, then y
        {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(Quat::Euler(c.euler) * c.in, c.out);
    }
}

TEST(Math, EulerAnglesRoundTrip) {
    const Vec3 angles[] = {{0, 90, 0}, {-60, 45, 0}, {10, 20, 30}, {0, -75, 0}, {89, 10, 5}, {30, 200, 300}};
    for (Vec3 e : angles) {
        Quat q = Quat::Euler(e);
        Vec3 back = q.EulerAngles();
        EXPECT_TRUE(Quat::Euler(back) == q) << e.x << "," << e.y << "," << e.z;
        EXPECT_GE(back.x, 0);
        EXPECT_LT(back.y, 360);
    }
    ExpectNear(Quat::Euler(0, -75, 0).EulerAngles(), {0, 285, 0}, 1e-3f);
}

TEST(Math, LookRotationAndMatrices) {
    Quat q = Quat::LookRotation({1, 0, 0});
    ExpectNear(q * Vec3::Forward(), {1, 0, 0});
    ExpectNear(q * Vec3::Up(), {0, 1, 0});
    Mat4 m = Mat4::TRS({1, 2, 3}, Quat::Euler(0, 90, 0), {2, 2, 2});
    ExpectNear(m.MultiplyPoint({0, 0, 1}), {3, 2, 3});
    ExpectNear(m.InverseAffine().MultiplyPoint({3, 2, 3}), {0, 0, 1});
}

TEST(Curve, HermiteAgainstHandComputedValues) {
    // Keys (0,0, out 0) and (1,1, in 0): smoothstep, 3s^2 - 2s^3.
    Curve ease = Curve::EaseInOut(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
    EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f);
    // Slopes scale with the segment length: keys (0,0,out 2) and (2,0,in 0).
    // s = 0.5: h10 = 0.125, m0 = 2 * 2 = 4 -> 0.5.
    Curve bump{{0, 0, 0, 2}, {2, 0, 0, 0}};
    EXPECT_NEAR(bump.Evaluate(1), 0.5f, 1e-6f);
    // Linear keys give straight lines, at and between keys.
    Curve line{{0, 1, 2, 2}, {1, 3, 2, 2}, {3, 3, 0, 0}};
    EXPECT_FLOAT_EQ(line.Evaluate(0), 1);
    EXPECT_FLOAT_EQ(line.Evaluate(0.5f), 2);
    EXPECT_FLOAT_EQ(line.Evaluate(1), 3);
    // End values hold outside the keys; an empty curve is 0.
    EXPECT_FLOAT_EQ(line.Evaluate(-5), 1);
    EXPECT_FLOAT_EQ(line.Evaluate(99), 3);
    EXPECT_FLOAT_EQ(Curve{}.Evaluate(0.3f), 0);
}

TEST(Curve, KeysStaySortedAndStepsHold) {
    Curve c;
    c.AddKey({1, 5, 0, 0});
    c.AddKey({0, 1, 0, 0});
    EXPECT_FLOAT_EQ(c.Keys()[0].time, 0);
    Curve step{{0, 1, 0, INFINITY}, {1, 2, 0, 0}};
    EXPECT_FLOAT_EQ(step.Evaluate(0.9f), 1);
}

TEST(Gradient, BlendsLinearlyAndHoldsEnds) {
    Gradient g{{0, Color(1, 0, 0, 1)}, {1, Color(0, 0, 1, 0)}};
    EXPECT_EQ(g.Evaluate(0.5f), Color(0.5f, 0, 0.5f, 0.5f));
    EXPECT_EQ(g.Evaluate(-1), Color(1, 0, 0, 1));
    EXPECT_EQ(g.Evaluate(2), Color(0, 0, 1, 0));
}
