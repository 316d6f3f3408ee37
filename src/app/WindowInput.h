// A person at the window: SDL's mouse, touch and key events turned into the
// engine's finger and keys, plus the window's own controls (pause, fullscreen,
// closing a house ad).
#pragma once

#include <SDL.h>

#include "platform/UI.h"
#include "render/Viewport.h"

namespace tints {

class Engine;

// Why the game stands still; several may hold at once.
struct PauseState {
    bool byKey = false;       // Esc
    bool byFocus = false;     // the window lost the keyboard focus
    bool byMinimise = false;  // the window was minimised
    bool byHidden = false;    // the window (the browser's tab) was hidden; only a tap ends it
    bool Any() const { return byKey || byFocus || byMinimise || byHidden; }
    void Clear() { byKey = byFocus = byMinimise = byHidden = false; }
};

class WindowInput {
public:
    // `autoPause`: focus loss and minimising pause the game (not in screenshot runs,
    // which must finish on their own).
    WindowInput(SDL_Window* window, bool autoPause) : window_(window), autoPause_(autoPause) {}

    // Handles one event. `vp` is the drawn surface in drawable pixels; `canvas` the UI
    // laid out on it (for the ad's close control).
    void Handle(const SDL_Event& e, Engine& engine, const render::Viewport& vp, const CanvasLayout& canvas);
    // Call after each engine frame: a tap that went down and up between two frames is
    // released only now, so the game sees it held for one frame (a tap counts once).
    void AfterFrame(Engine& engine);

    const PauseState& Pause() const { return pause_; }
    bool QuitRequested() const { return quit_; }

private:
    Vec2 ToGame(float windowX, float windowY, const render::Viewport& vp) const;
    void PointerDown(Engine& engine, Vec2 at, const CanvasLayout& canvas);
    void PointerUp(Engine& engine, Vec2 at);
    void SetPaused(Engine& engine, bool on, bool PauseState::*reason);
    void ToggleFullscreen();

    SDL_Window* window_;
    bool autoPause_;
    PauseState pause_;
    bool quit_ = false;
    bool releaseAfterFrame_ = false;
    Vec2 releaseAt_{};
    SDL_FingerID finger_ = -1;  // the touch that acts as the finger; -1: none
};

}  // namespace tints
