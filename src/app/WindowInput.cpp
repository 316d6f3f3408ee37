#include "app/WindowInput.h"

#include "platform/Engine.h"
#include "platform/HouseAds.h"
#include "platform/UI.h"
#include "render/AdOverlay.h"

namespace tints {
namespace {

bool MapKey(SDL_Keycode k, Key* out) {
    switch (k) {
        case SDLK_SPACE: *out = Key::Space; return true;
        case SDLK_BACKSPACE: *out = Key::Backspace; return true;
        case SDLK_LEFT: *out = Key::Left; return true;
        case SDLK_RIGHT: *out = Key::Right; return true;
        case SDLK_UP: *out = Key::Up; return true;
        case SDLK_DOWN: *out = Key::Down; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: *out = Key::Return; return true;
        default: return false;
    }
}

}  // namespace

Vec2 WindowInput::ToGame(float wx, float wy, const render::Viewport& vp) const {
    // Events come in window points; the game area is measured in drawable pixels
    // (they differ on high-density screens).
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    return vp.ToGame(wx * sx, wy * sy, dh);
}

void WindowInput::SetPaused(Engine& engine, bool on, bool PauseState::*reason) {
    bool was = pause_.Any();
    pause_.*reason = on;
    // A finger held when the game stops is let go: nobody holds it through a pause.
    if (!was && pause_.Any() && engine.input.pointerHeld) {
        engine.input.Release(engine.input.pointer);
        finger_ = -1;
    }
}

void WindowInput::PointerDown(Engine& engine, Vec2 at, const CanvasLayout& canvas) {
    if (pause_.Any()) {
        pause_.Clear();  // this click only wakes the game
        return;
    }
    if (AdSdk::HouseAds* house = AdSdk::HouseAds::Current(); house && house->FullScreenShowing()) {
        // A full-screen ad takes every click; only its close control does anything.
        if (render::AdCloseRect(canvas).Contains({at.x * canvas.size.x, at.y * canvas.size.y})) house->PressClose();
        return;
    }
    releaseAfterFrame_ = false;
    // A press on a button is the button's: the game does not feel it as the finger (the
    // intro's gear must not start the run).
    if (Button* b = UI::ButtonAt(at)) {
        b->Click();
        return;
    }
    engine.input.Press(at);
}

void WindowInput::PointerUp(Engine& engine, Vec2 at) {
    if (!engine.input.pointerHeld) return;
    if (engine.input.pointerWentDown) {
        // Down and up before any frame saw the press: let the next frame see it held.
        releaseAfterFrame_ = true;
        releaseAt_ = at;
        return;
    }
    engine.input.Release(at);
}

void WindowInput::AfterFrame(Engine& engine) {
    if (!releaseAfterFrame_) return;
    releaseAfterFrame_ = false;
    engine.input.Release(releaseAt_);
}

void WindowInput::ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WindowInput::Handle(const SDL_Event& e, Engine& engine, const render::Viewport& vp, const CanvasLayout& canvas) {
    switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (autoPause_) SetPaused(engine, true, &PauseState::byFocus);
                    break;
                // Coming back is not a wish to play on: the player's click or tap
                // resumes (PointerDown), so a window that regains focus by itself
                // does not start a run nobody is watching.
                case SDL_WINDOWEVENT_FOCUS_GAINED: break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (autoPause_) SetPaused(engine, true, &PauseState::byMinimise);
                    break;
                case SDL_WINDOWEVENT_RESTORED: pause_.byMinimise = false; break;
                // Someone who left the tab is not looking when it comes back: the game waits
                // for their tap.
                case SDL_WINDOWEVENT_HIDDEN:
                    if (autoPause_) SetPaused(engine, true, &PauseState::byHidden);
                    break;
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            if (e.key.repeat) break;
            SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE) {
                SetPaused(engine, !pause_.byKey, &PauseState::byKey);
                if (!pause_.byKey) pause_.Clear();
            } else if (k == SDLK_F11) {
                ToggleFullscreen();
            } else if (Key key; MapKey(k, &key) && !pause_.Any()) {
                engine.input.PressKey(key);
            }
            break;
        }
        case SDL_KEYUP: {
            Key key;
            if (MapKey(e.key.keysym.sym, &key)) engine.input.ReleaseKey(key);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            {
                Vec2 at = ToGame(static_cast<float>(e.button.x), static_cast<float>(e.button.y), vp);
                PointerDown(engine, at, canvas);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            PointerUp(engine, ToGame(static_cast<float>(e.button.x), static_cast<float>(e.button.y), vp));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !engine.input.pointerHeld || finger_ != -1) break;
            engine.input.pointer = ToGame(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), vp);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // The first finger down is the finger; others are ignored until it lifts.
            int ww = 1, wh = 1;
            SDL_GetWindowSize(window_, &ww, &wh);
            Vec2 at = ToGame(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh), vp);
            if (e.type == SDL_FINGERDOWN) {
                if (finger_ != -1 || engine.input.pointerHeld) break;
                if (!pause_.Any()) finger_ = e.tfinger.fingerId;
                PointerDown(engine, at, canvas);
            } else if (e.tfinger.fingerId == finger_) {
                if (e.type == SDL_FINGERUP) {
                    finger_ = -1;
                    PointerUp(engine, at);
                } else if (engine.input.pointerHeld) {
                    engine.input.pointer = at;
                }
            }
            break;
        }
        default: break;
    }
}

}  // namespace tints
