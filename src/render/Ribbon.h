// A trail's ribbon: two vertices a point, lying flat along the ground the trail runs
// over (its edges level with each other, across the way it goes), so a trail laid on
// the road stays on the road wherever it turns. A ribbon that turned its face to the
// camera instead would stand up out of the road on every sideways stretch: half of it
// sunk into the road, the other half sticking up through whatever stands on it.
#pragma once

#include <vector>

#include "platform/Math.h"

namespace tints {
class TrailRenderer;
}

namespace tints::render {

struct RibbonVertex {
    Vec3 position;
    float alpha;
};

// Appends the trail's ribbon as a triangle strip (oldest point first), narrowing from
// startWidth at the head to endWidth at the tail and fading in over the tail's last
// stretch. Appends nothing for a trail of fewer than two points.
void AppendRibbon(const TrailRenderer& trail, std::vector<RibbonVertex>& out);

}  // namespace tints::render
