// The window's pause: what stops the game and what wakes it. SDL events are built by
// hand; no window or display is needed.
#include <gtest/gtest.h>

#include "app/WindowInput.h"
#include "platform/Engine.h"

namespace tints {
namespace {

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event Mouse(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 10;
    return e;
}

TEST(WindowPause, AwayStaysPausedUntilAClick) {
    struct Case {
        const char* name;
        Uint8 away, back;
    };
    const Case cases[] = {
        {"focus lost and regained", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
        {"minimised and restored, focus with it", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        const render::Viewport vp{0, 0, 540, 960};
        const CanvasLayout canvas{{1080, 1920}, {{0, 0}, {1080, 1920}}, 0.5f};
        WindowInput in(nullptr, true);
        engine.input.Press({0.5f, 0.5f});  // a finger held as the window goes away

        in.Handle(WindowEvent(c.away), engine, vp, canvas);
        if (c.away == SDL_WINDOWEVENT_MINIMIZED) in.Handle(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), engine, vp, canvas);
        EXPECT_TRUE(in.Pause().Any());
        EXPECT_FALSE(engine.input.pointerHeld) << "nobody holds a finger through a pause";

        in.Handle(WindowEvent(c.back), engine, vp, canvas);
        if (c.back == SDL_WINDOWEVENT_RESTORED) in.Handle(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), engine, vp, canvas);
        EXPECT_TRUE(in.Pause().Any()) << "back, but paused until the player asks";

        // The click that wakes the game is not a press of the game's finger.
        in.Handle(Mouse(SDL_MOUSEBUTTONDOWN), engine, vp, canvas);
        EXPECT_FALSE(in.Pause().Any());
        EXPECT_FALSE(engine.input.pointerHeld);
        in.Handle(Mouse(SDL_MOUSEBUTTONUP), engine, vp, canvas);
        in.Handle(Mouse(SDL_MOUSEBUTTONDOWN), engine, vp, canvas);
        EXPECT_TRUE(engine.input.pointerHeld) << "the next click plays";
    }
}

}  // namespace
}  // namespace tints
