// The house ads on screen: a banner strip at the top or bottom edge, a full-screen
// interstitial card whose close control appears after its wait, and a rewarded
// "video" card with a progress bar. Drawn over the game's UI, in canvas units: the
// backgrounds reach the true screen edges, everything read or pressed stays inside
// the canvas's safe area (a banner sits on the safe edge, its colour running on to
// the screen's edge behind a notch or home indicator).
#pragma once

#include "platform/HouseAds.h"
#include "platform/UI.h"

namespace tints::render {

class UIRenderer;

// Where the close control of a full-screen ad sits (the window sends clicks there to
// HouseAds::PressClose).
UIRect AdCloseRect(const CanvasLayout& canvas);

// Draws `ad` (nothing when nothing shows). `clock` is any running time in seconds,
// for the little animations.
void DrawAdOverlay(UIRenderer& ui, const CanvasLayout& canvas, const AdSdk::HouseOverlay& ad, float clock);

}  // namespace tints::render
