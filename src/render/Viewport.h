// The drawn surface as a rectangle of pixels (no GL here; the window uses it to map
// the mouse too). The game fills the whole surface: there are no bars.
#pragma once

#include "platform/Math.h"

namespace tints {
class Canvas;
class Engine;
}

namespace tints::render {

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom-left

    // Window pixel (origin top-left, as SDL reports it) to 0..1 screen coordinates
    // (origin bottom-left); points outside are clamped onto the edge.
    Vec2 ToGame(float windowX, float windowY, int windowHeight) const;
};

// The reference resolution of the first active canvas; 1080 x 1920 without one.
// Each root is searched in tree order, and one whose first canvas has no resolution set
// leaves the choice to the next root.
Vec2 CanvasResolution(const Engine& engine);
inline constexpr Vec2 kDefaultCanvasResolution{1080, 1920};
bool HasReferenceResolution(const Canvas& canvas);

}  // namespace tints::render
