// Casts a short ray every frame and stamps a paint splat where it meets a paintable
// surface (platform/Paint.h): the characters paint the road as they roll over it.
#pragma once

#include <optional>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Paint.h"
#include "platform/Physics.h"

namespace tints {

class RayPainter final : public Behaviour<RayPainter> {
public:
    Brush brush;
    bool RandomChannel = false;   // a random paint channel for every splat
    Vec3 OffsetStart{0, 0, 0};    // ray origin relative to the object (world axes)
    Vec3 RayDirection{0, -1, 0};  // world axes
    float RayLenght = 1;
    LayerMask CollisionLayers = 0;  // nothing is hit until the scene sets layers
    std::optional<RayHit> hit;      // the last ray's result

    void RayPaint();
    void PaintHit();

protected:
    void Update() override { RayPaint(); }
};

}  // namespace tints
