/*
 * Evaluates keyed curves and gradients. Both keep their keys sorted by time, which the scan for
 * the segment around t relies on, and hold the end values outside the keys.
 */
#include "platform/Curve.h"

#include <algorithm>

namespace tints {

Curve::Curve(std::initializer_list<CurveKey> keys) {
    for (const CurveKey& k : keys) AddKey(k);
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
    // Two points at the same time get slope 0 instead of a division by zero.
    float s = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve{{t0, v0, s, s}, {t1, v1, s, s}};
}

Curve Curve::EaseInOut(float t0, float v0, float t1, float v1) { return Curve{{t0, v0, 0, 0}, {t1, v1, 0, 0}}; }

void Curve::AddKey(CurveKey k) {
    // upper_bound places a key after those of equal time, so they stay in the order added.
    auto it = std::upper_bound(keys_.begin(), keys_.end(), k.time,
                               [](float t, const CurveKey& e) { return t < e.time; });
    keys_.insert(it, k);
}

float Curve::Evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // Few keys per curve: a linear scan beats a binary search here.
    size_t i = 1;
    while (keys_[i].time < t) ++i;
    const CurveKey& a = keys_[i - 1];
    const CurveKey& b = keys_[i];
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    // A step holds the earlier value through the segment, up to and including b's time.
    if (std::isinf(a.outSlope) || std::isinf(b.inSlope)) return a.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // Hermite weights: an ease from 0 to 1 has only h01 left, so s = 0.25 gives 0.156 and s = 0.5
    // gives 0.5.
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Slopes are per unit of time while s runs 0 to 1, hence the factor dt.
    return h00 * a.value + h10 * a.outSlope * dt + h01 * b.value + h11 * b.inSlope * dt;
}

Gradient::Gradient(std::initializer_list<GradientKey> keys) : keys_(keys) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const GradientKey& a, const GradientKey& b) { return a.time < b.time; });
}

Color Gradient::Evaluate(float t) const {
    if (keys_.empty()) return Color::White();
    if (t <= keys_.front().time) return keys_.front().color;
    if (t >= keys_.back().time) return keys_.back().color;
    size_t i = 1;
    while (keys_[i].time < t) ++i;
    const GradientKey& a = keys_[i - 1];
    const GradientKey& b = keys_[i];
    float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
    return Lerp(a.color, b.color, f);
}

}  // namespace tints
