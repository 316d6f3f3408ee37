/*
 * Turns finger script text into a list of timed events and plays them into an engine.
 * ParseFingerScript reads line by line and stops at the first bad one, leaving an error and no
 * events. FingerPlayer::BeforeFrame then walks the list with next_, which only moves forward, and
 * must run ahead of each engine frame. Two things outlive the call that started them: a tap's
 * finger, lifted on the following call, and clicks, which wait in pendingClicks_ until their
 * button accepts them.
 */
#include "app/FingerScript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Engine.h"
#include "platform/UI.h"

namespace tints {

namespace {

// Float sums of the frame time land a hair below round script times (30 frames of 1/30 s
// may give 0.99999994): without the slack such an event would slip by a whole frame.
constexpr double kFingerTimeSlack = 1e-6;

// The set holds \r, so scripts with CRLF line ends parse the same; \n is absent because the caller
// has already split on it. The result is a view into s, not a copy.
std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\f\v";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

// The words are views into s, so they are valid only as long as its buffer. ParseFingerScript also
// relies on this to work out a word's offset in its line.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The character check keeps out forms strtod would accept, such as "inf", "nan", hex and leading
// blanks. The end check refuses leftovers as in "1.5.2", and isfinite refuses overflow as in
// "1e999". On false, out may already have been overwritten.
bool ParseNumber(std::string_view text, double& out) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    const std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

std::string NumText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

FingerScriptResult ParseFingerScript(std::string_view text) {
    FingerScriptResult r;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNo = 0;
    double lastTime = 0;
    size_t pos = 0;
    // With <=, a last line without \n is still read; pos then becomes size + 1 and ends the loop.
    // Empty text gives one blank pass and so an empty, valid script.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        std::string_view line = raw;
        // The cut comes before any parsing, so a button name cannot contain '#'.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;

        const auto fail = [&](const std::string& why) {
            r.error = "line " + std::to_string(lineNo) + ": " + why + " in '" + std::string(Trim(raw)) +
                      "' (expected '<seconds> down', '<seconds> up', '<seconds> tap X Y' or '<seconds> click NAME')";
            // Events from earlier good lines go too, so a failed result never carries half a
            // script.
            r.script.events.clear();
        };
        const std::vector<std::string_view> w = Words(line);
        FingerEvent e;
        e.line = lineNo;
        // w[0] exists: the line is trimmed and not empty, so it has at least one word.
        if (!ParseNumber(w[0], e.time) || e.time < 0) {
            fail("'" + std::string(w[0]) + "' is not a time in seconds (0 or more)");
            return r;
        }
        // Equal times pass and keep their script order; BeforeFrame needs the list sorted because
        // it stops at the first event not yet due.
        if (e.time < lastTime) {
            fail("time " + NumText(e.time) + " comes before the previous event's " + NumText(lastTime));
            return r;
        }
        if (w.size() < 2) {
            fail("no event after the time");
            return r;
        }
        const std::string_view kind = w[1];
        if (kind == "down" || kind == "up") {
            e.kind = kind == "down" ? FingerEvent::Kind::Down : FingerEvent::Kind::Up;
            if (w.size() != 2) {
                fail("'" + std::string(kind) + "' takes nothing after it");
                return r;
            }
        } else if (kind == "tap") {
            e.kind = FingerEvent::Kind::Tap;
            double x = 0, y = 0;
            if (w.size() != 4 || !ParseNumber(w[2], x) || !ParseNumber(w[3], y) || x < 0 || x > 1 || y < 0 ||
                y > 1) {
                fail("'tap' needs X and Y between 0 and 1");
                return r;
            }
            e.at = {static_cast<float>(x), static_cast<float>(y)};
        } else if (kind == "click") {
            e.kind = FingerEvent::Kind::Click;
            if (w.size() < 3) {
                fail("'click' needs a button name");
                return r;
            }
            // The name is the rest of the line, so a name may hold spaces.
            e.name = std::string(Trim(line.substr(static_cast<size_t>(w[2].data() - line.data()))));
        } else {
            fail("unknown event '" + std::string(kind) + "'");
            return r;
        }
        lastTime = e.time;
        r.script.events.push_back(std::move(e));
    }
    return r;
}

bool TapAt(Engine& engine, Vec2 at) {
    // As a person's tap: a button under it takes it, else the game feels the finger.
    if (Button* b = UI::ButtonAt(at)) {
        b->Click();
        return false;
    }
    engine.input.Press(at);
    return true;
}

void FingerPlayer::Apply(Engine& engine, const FingerEvent& e) {
    const Vec2 centre{0.5f, 0.5f};
    switch (e.kind) {
        case FingerEvent::Kind::Down: engine.input.Press(centre); break;
        case FingerEvent::Kind::Up: engine.input.Release(centre); break;
        case FingerEvent::Kind::Tap:
            tapHeld_ = TapAt(engine, e.at);
            tapAt_ = e.at;
            break;
        case FingerEvent::Kind::Click: pendingClicks_.push_back(e); break;
    }
}

// Clicks that fail stay for the next frame. They are moved down over the finished ones, so order
// is kept: if only the first of three succeeds, the others move to 0 and 1 and the list shrinks to
// 2.
void FingerPlayer::PressPendingClicks() {
    size_t w = 0;
    for (size_t i = 0; i < pendingClicks_.size(); ++i) {
        Button* b = UI::FindButton(pendingClicks_[i].name);
        if (b && b->Click()) continue;
        if (w != i) pendingClicks_[w] = std::move(pendingClicks_[i]);
        ++w;
    }
    pendingClicks_.resize(w);
}

void FingerPlayer::BeforeFrame(Engine& engine, float dt) {
    if (tapHeld_) {
        // Down in one frame, up before the next: the game sees the finger once.
        tapHeld_ = false;
        engine.input.Release(tapAt_);
    }
    const std::vector<FingerEvent>& events = script_.events;
    // The game time the coming frame should reach, not the current one: at time 1.0 with dt 0.5
    // and scale 1, an event at 1.5 is applied now.
    const double frameTime = engine.time.time + static_cast<double>(dt) * engine.time.timeScale;
    bool applied = false;
    while (next_ < events.size() && events[next_].time <= frameTime + kFingerTimeSlack) {
        Apply(engine, events[next_++]);
        applied = true;
    }
    // If the loop above already applied a due event, a paused frame does not also pull one
    // forward.
    if (!applied && engine.time.timeScale <= 0 && next_ < events.size()) Apply(engine, events[next_++]);
    // Runs after the events, so a click that has just come due can press its button in this same
    // call.
    if (!pendingClicks_.empty()) PressPendingClicks();
}

}  // namespace tints
