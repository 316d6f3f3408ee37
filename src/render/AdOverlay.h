// The house ads on screen: a banner strip at the top or bottom edge, a full-screen
// interstitial card whose close control appears after its wait, and a rewarded
// "video" card with a progress bar. Drawn over the game's UI, in canvas units.
#pragma once

#include "platform/HouseAds.h"
#include "platform/UI.h"

namespace tints::render {

class UIRenderer;

// Where the close control of a full-screen ad sits (the window sends clicks there to
// HouseAds::PressClose).
UIRect AdCloseRect(Vec2 canvas);

// Draws `ad` (nothing when nothing shows). `clock` is any running time in seconds,
// for the little animations.
void DrawAdOverlay(UIRenderer& ui, const AdSdk::HouseOverlay& ad, float clock);

}  // namespace tints::render
