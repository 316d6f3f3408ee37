// Keyed float curves and colour gradients: the shapes designers tune.
#pragma once

#include <vector>

#include "platform/Math.h"

namespace tints {

struct CurveKey {
    float time = 0, value = 0;
    float inSlope = 0, outSlope = 0;  // an infinite slope makes the segment a step
};

// Cubic Hermite between neighbouring keys; before the first key and after the last
// the end values hold. An empty curve evaluates to 0.
class Curve {
public:
    Curve() = default;
    Curve(std::initializer_list<CurveKey> keys);
    // Straight line from (t0, v0) to (t1, v1); held outside.
    static Curve Linear(float t0, float v0, float t1, float v1);
    // Flat-tangent ease between the two points.
    static Curve EaseInOut(float t0, float v0, float t1, float v1);
    static Curve Constant(float v) { return Curve{{0, v, 0, 0}}; }

    float Evaluate(float t) const;
    // Keeps keys sorted by time.
    void AddKey(CurveKey k);
    void Clear() { keys_.clear(); }
    const std::vector<CurveKey>& Keys() const { return keys_; }
    int Length() const { return static_cast<int>(keys_.size()); }

private:
    std::vector<CurveKey> keys_;
};

struct GradientKey {
    float time = 0;
    Color color;
};

// Linear blend between colour keys (alpha included); ends held.
class Gradient {
public:
    Gradient() = default;
    Gradient(std::initializer_list<GradientKey> keys);
    Color Evaluate(float t) const;
    const std::vector<GradientKey>& Keys() const { return keys_; }

private:
    std::vector<GradientKey> keys_;
};

}  // namespace tints
