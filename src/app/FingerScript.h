// The scripted finger of headless runs (--input FILE).
//
// One event a line, times in seconds of game time, in order:
//   1.5 down          the finger touches the screen (at its centre)
//   3 up              the finger lets go
//   4 tap 0.5 0.3     a press and release at x, y in 0..1 (origin bottom-left); a button
//                     under that point takes it (the game does not feel it), as a
//                     person's tap would
//   4 click Btn_Next  from then on, press the button named Btn_Next once it is shown and
//                     can be pressed (once)
// '#' starts a comment; blank lines are skipped. A malformed line is an error that names
// its line number; nothing of a bad script is played.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace tints {

class Engine;

struct FingerEvent {
    enum class Kind { Down, Up, Tap, Click };
    double time = 0;
    Kind kind = Kind::Down;
    Vec2 at{0.5f, 0.5f};  // Tap
    std::string name;     // Click
    int line = 0;         // in the script, for messages
};

struct FingerScript {
    std::vector<FingerEvent> events;  // in time order
};

struct FingerScriptResult {
    FingerScript script;
    std::string error;  // "line N: ..." when the text is malformed
    bool ok() const { return error.empty(); }
};

FingerScriptResult ParseFingerScript(std::string_view text);

// Plays a script into an engine, frame by frame.
//
// An event is applied before the first frame whose game time reaches its time. While
// the game is paused (time scale 0, as a tutorial prompt does until the finger acts)
// game time stands still, so the next event is applied at the next frame whatever its
// time: the paused game is waiting for exactly that finger. One event per paused frame.
class FingerPlayer {
public:
    explicit FingerPlayer(FingerScript script) : script_(std::move(script)) {}

    // Call right before engine.Frame(dt).
    void BeforeFrame(Engine& engine, float dt);

    // Events not applied yet, clicks still waiting for their button included.
    bool Done() const { return next_ >= script_.events.size() && pendingClicks_.empty() && !tapHeld_; }
    // Clicks whose button never became pressable (for a note at the end of a run).
    const std::vector<FingerEvent>& PendingClicks() const { return pendingClicks_; }

private:
    void Apply(Engine& engine, const FingerEvent& e);
    void PressPendingClicks();

    FingerScript script_;
    size_t next_ = 0;
    std::vector<FingerEvent> pendingClicks_;
    bool tapHeld_ = false;  // a tap's finger, let go before the next frame
    Vec2 tapAt_{};
};

// The press of a tap at a point of the screen (0..1). The pressable button under the
// point, if any, takes it: the game does not feel the finger (false). Anywhere else
// the finger goes down (true) and the caller lets go after the frame, so the game sees
// it on the screen for one frame, as a person's quickest tap in the window is seen.
bool TapAt(Engine& engine, Vec2 at);

}  // namespace tints
