/*
 * Maps window positions to normalised surface coordinates and picks a reference resolution by
 * searching the engine's roots for a canvas.
 */
#include "render/Viewport.h"

#include "platform/Engine.h"
#include "platform/UI.h"

namespace tints::render {

Vec2 Viewport::ToGame(float wx, float wy, int windowHeight) const {
    float fy = static_cast<float>(windowHeight) - wy;  // flip to bottom-left origin
    // With x = 0 and width = 200, wx = 50 gives 0.25. A surface without width gives the middle,
    // 0.5, instead of a division by zero.
    float u = width > 0 ? (wx - static_cast<float>(x)) / static_cast<float>(width) : 0.5f;
    float v = height > 0 ? (fy - static_cast<float>(y)) / static_cast<float>(height) : 0.5f;
    return {Clamp01(u), Clamp01(v)};
}

namespace {
const Canvas* FindCanvas(const GameObject& o) {
    // An inactive object hides its whole subtree from the search.
    if (!o.ActiveSelf()) return nullptr;
    if (const Canvas* c = o.GetComponent<Canvas>()) return c;
    for (const auto& ch : o.BuiltChildren())
        if (const Canvas* c = FindCanvas(*ch)) return c;
    return nullptr;
}
}  // namespace

bool HasReferenceResolution(const Canvas& canvas) {
    return canvas.referenceResolution.x > 0 && canvas.referenceResolution.y > 0;
}

Vec2 CanvasResolution(const Engine& engine) {
    for (const auto& root : engine.Roots())
        if (const Canvas* c = FindCanvas(*root))
            if (HasReferenceResolution(*c)) return c->referenceResolution;
    return kDefaultCanvasResolution;
}

}  // namespace tints::render
