// Putting a look on the pair: a skin on both shells, a trail style on both ribbons.
//
// A skin dresses the shell (the spinning body's child named "Shell", or its child 0): its
// mesh and size for a shape, and a child "SkinDeco" with the pattern or the shape's parts.
// Patterns are textures drawn here, pixel by pixel, and lie over the shell's own colour,
// so the colour changes of a run still show through. Wearing the same look again changes
// nothing; another one replaces the last.
#pragma once

#include "platform/Material.h"
#include "shop/Catalogue.h"

namespace tints {
class GameManager;
}

namespace tints::shop {

void WearSkin(GameManager& gm, const ShopItem& skin);
void WearTrail(GameManager& gm, const ShopItem& trail);
// What the wallet says the player wears (a new scene, the shop closed).
void WearEquipped(GameManager& gm);

// The pattern's texture (cached: one per pattern); null for SkinPattern::None.
TextureRef PatternTexture(SkinPattern pattern);

}  // namespace tints::shop
