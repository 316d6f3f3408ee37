#include "render/PaintLayer.h"

#include "platform/GameObject.h"
#include "platform/Paint.h"

namespace tints::render {

bool PaintOf(const GameObject& obj, const Material* mat, PaintView* out) {
    auto* surface = obj.GetComponent<PaintableSurface>();
    if (!surface || !surface->Enabled() || surface->SplatCount() == 0) return false;
    out->texture = surface->PaintTexture();
    out->extent = surface->extent;
    // The ground material's splat colours follow the characters (colour blends write
    // them); a channel the material does not name shows the surface's own palette.
    static const char* const kNames[4] = {"_SplatColor1", "_SplatColor2", "_SplatColor3", "_SplatColor4"};
    for (int i = 0; i < 4; ++i)
        out->channelColor[i] =
            mat && mat->HasColor(kNames[i]) ? mat->GetColor(kNames[i]) : surface->channelColors[static_cast<size_t>(i)];
    return out->texture != nullptr;
}

}  // namespace tints::render
