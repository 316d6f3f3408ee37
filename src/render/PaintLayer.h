// The renderer's view of the painting layer: what paint lies on an object.
#pragma once

#include "platform/Material.h"

namespace tints {
class GameObject;
}

namespace tints::render {

struct PaintView {
    TextureRef texture;      // RGBA: one splat channel per colour; null = no paint
    Vec2 extent{1, 1};       // local x and z size the texture spans, centred on the origin
    Color channelColor[4];   // colour of each channel; alpha 0 turns a channel off
};

// The paint on obj (its paintable surface, on the top face only), coloured by the
// surface's channelColors. False when the object carries no paint yet.
bool PaintOf(const GameObject& obj, PaintView* out);

}  // namespace tints::render
