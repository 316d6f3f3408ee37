// The surface the game is drawn on, and the part of it a finger can see.
//
// The game is laid out for a 9:16 portrait reference, and that reference is always
// fully in view. A taller screen shows more above and below it, a wider one more at
// the sides; the UI stays at the reference width, centred (see Canvas in UI.h).
//
// One entry point for every platform: before a frame, the platform calls
//   engine.screen.Set(widthPx, heightPx, insetsPx);
// with the drawn surface in pixels and the safe-area insets in the same pixels (the
// window from --safe-area, the web page from env(safe-area-inset-*) times the device
// pixel ratio). Headless never calls it and stays at the reference, so game logic and
// traces never depend on a window's size.
#pragma once

namespace tints {

// Pixels along each edge hidden by a notch, rounded corners or a home indicator.
struct ScreenInsets {
    float top = 0, bottom = 0, left = 0, right = 0;
};

struct Screen {
    static constexpr int kReferenceWidth = 540, kReferenceHeight = 960;
    static constexpr float kReferenceAspect = static_cast<float>(kReferenceWidth) / kReferenceHeight;

    int width = kReferenceWidth, height = kReferenceHeight;
    ScreenInsets safeArea;

    // Sizes below one pixel count as one; negative or non-finite insets count as zero,
    // and insets that would leave less than a tenth of a side are cut back to that.
    void Set(int widthPx, int heightPx, ScreenInsets insetsPx);
    float Aspect() const { return static_cast<float>(width) / static_cast<float>(height); }
};

}  // namespace tints
