#include "render/Ribbon.h"

#include <algorithm>

#include "platform/Trail.h"

namespace tints::render {

void AppendRibbon(const TrailRenderer& trail, std::vector<RibbonVertex>& out) {
    const int n = trail.PointCount();
    if (n < 2) return;
    Vec3 lastSide{0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Vec3 p = trail.PointAt(i).position;
        // The direction over two points each way: the newest points crowd together
        // (the head rides on the object) and would make the ribbon twitch.
        const Vec3 prev = trail.PointAt(std::max(i - 2, 0)).position;
        const Vec3 next = trail.PointAt(std::min(i + 2, n - 1)).position;
        // Level and square to the way the trail goes; a stretch straight up or down
        // (or standing still) keeps the side it had.
        Vec3 side = Cross(Vec3::Up(), next - prev);
        if (side.SqrMagnitude() > 1e-8f) {
            side = side.Normalized();
            // Keep the ribbon's two edges on their sides through sharp turns, or it
            // folds over itself in a zigzag.
            if (Dot(side, lastSide) < 0) side = -side;
            lastSide = side;
        } else if (lastSide.SqrMagnitude() == 0) {
            lastSide = Vec3::Right();
        }
        // i = 0 is the oldest point: the ribbon narrows from the head (startWidth)
        // to the tail (endWidth) and fades out over its last stretch.
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const float half = LerpUnclamped(trail.endWidth, trail.startWidth, t) * 0.5f;
        const float fade = Clamp01(t / 0.15f);
        const float alpha = fade * fade * (3 - 2 * fade);
        out.push_back({p - lastSide * half, alpha});
        out.push_back({p + lastSide * half, alpha});
    }
}

}  // namespace tints::render
