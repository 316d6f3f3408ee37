#include "render/PaintLayer.h"

#include "platform/GameObject.h"
#include "platform/Paint.h"

namespace tints::render {

bool PaintOf(const GameObject& obj, PaintView* out) {
    auto* surface = obj.GetComponent<PaintableSurface>();
    if (!surface || !surface->Enabled() || surface->SplatCount() == 0) return false;
    out->texture = surface->PaintTexture();
    out->extent = surface->extent;
    // Colour blends write the characters' channels as the pair rolls over the road.
    for (int i = 0; i < 4; ++i) out->channelColor[i] = surface->channelColors[static_cast<size_t>(i)];
    return out->texture != nullptr;
}

}  // namespace tints::render
