// Where the game sits in the window: the largest rectangle of the canvas aspect
// that fits, centred, with bars on the other sides (no GL here; the window uses
// it to map the mouse too).
#pragma once

#include "platform/Math.h"

namespace tints {
class Engine;
}

namespace tints::render {

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom-left

    // Window pixel (origin top-left, as SDL reports it) to 0..1 game coordinates
    // (origin bottom-left); points over the bars are clamped onto the edge.
    Vec2 ToGame(float windowX, float windowY, int windowHeight) const;
};

// The letterboxed rectangle of `aspect` (width / height) inside a w x h surface.
Viewport Letterbox(int surfaceWidth, int surfaceHeight, float aspect);

// The reference resolution of the first active canvas; 1080 x 1920 without one.
Vec2 CanvasResolution(const Engine& engine);

}  // namespace tints::render
