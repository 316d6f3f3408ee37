/*
 * Stores a surface size and its safe-area insets, cleaning each inset before opposite pairs are
 * limited against the clamped side.
 */
#include "platform/Screen.h"

#include <algorithm>
#include <cmath>

namespace tints {
namespace {

float Clean(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

// Two opposite insets together may hide at most 90 % of their side.
void Limit(float& a, float& b, int side) {
    // Both insets shrink by one factor: 600 and 600 on a side of 1000 become 450 each, leaving
    // 100.
    const float room = 0.9f * static_cast<float>(side);
    if (a + b <= room) return;
    const float k = room / (a + b);
    a *= k;
    b *= k;
}

}  // namespace

void Screen::Set(int widthPx, int heightPx, ScreenInsets insetsPx) {
    width = std::max(widthPx, 1);
    height = std::max(heightPx, 1);
    safeArea = {Clean(insetsPx.top), Clean(insetsPx.bottom), Clean(insetsPx.left), Clean(insetsPx.right)};
    Limit(safeArea.top, safeArea.bottom, height);
    Limit(safeArea.left, safeArea.right, width);
}

}  // namespace tints
