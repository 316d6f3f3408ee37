// The finger and the few keys the game reads. The window (or a scripted finger
// in headless runs) fills InputState before each frame; the engine clears the
// per-frame flags after it.
#pragma once

#include <cstdint>

#include "platform/Math.h"

namespace tints {

enum class Key : uint8_t { Space, Backspace, Left, Right, Up, Down, Escape, Return, F11, Count };

struct InputState {
    bool pointerHeld = false;
    bool pointerWentDown = false;  // this frame
    bool pointerWentUp = false;    // this frame
    Vec2 pointer{0.5f, 0.5f};      // 0..1, origin bottom-left, like viewport coordinates
    bool keyHeld[static_cast<int>(Key::Count)] = {};
    bool keyWentDown[static_cast<int>(Key::Count)] = {};
    // Panels over the game that take the finger (a shop, a dialog): while one is open, and
    // until the finger that closed the last one lifts, the game sees no finger at all.
    int modalPanels = 0;
    bool heldByPanel = false;

    // Feeding helpers for the window and the scripted finger.
    void Press(Vec2 at);
    void Release(Vec2 at);
    void PressKey(Key k);
    void ReleaseKey(Key k);
    void EndFrame();
};

// The finger as the game sees it: nothing while a panel holds it (see InputState).
struct Input {
    static int TouchCount();
    static bool PointerDown();  // went down this frame
    static bool PointerUp();    // went up this frame
    static bool PointerHeld();
    static Vec2 PointerPosition();
    static bool KeyDown(Key k);  // went down this frame
    static bool KeyHeld(Key k);
    // A panel that takes the finger opens / closes; calls pair up.
    static void OpenModalPanel();
    static void CloseModalPanel();
};

}  // namespace tints
