// A trail: the ribbon an object leaves behind, `time` seconds long.
// Points are sampled in LateUpdate at fixed capacity, so trails never allocate
// while they run.
#pragma once

#include <array>

#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Math.h"

namespace tints {

class TrailRenderer final : public Behaviour<TrailRenderer> {
public:
    static constexpr int kCapacity = 256;
    struct Point {
        Vec3 position;
        double time;
    };

    float time = 1;                 // seconds a point lives
    float startWidth = 1, endWidth = 0;
    float minVertexDistance = 0.1f;
    bool emitting = true;
    // Where the points lie, in world units from the object: a trail carried by the
    // middle of something can be laid at its foot.
    Vec3 offset{0, 0, 0};
    MaterialRef material;           // colour and alpha come from here

    // Drops every point (a reset or a teleport must not draw a streak).
    void Clear() { count_ = 0; }
    int PointCount() const { return count_; }
    // i = 0 is the oldest point.
    const Point& PointAt(int i) const { return points_[static_cast<size_t>((head_ + i) % kCapacity)]; }

protected:
    void LateUpdate() override;
    void OnDisable() override { Clear(); }

private:
    std::array<Point, kCapacity> points_{};
    int head_ = 0, count_ = 0;
};

}  // namespace tints
