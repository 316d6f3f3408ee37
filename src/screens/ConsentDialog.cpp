/*
 * Lets the player edit two consent answers and hands them to Consent only when the dialog is
 * answered. Open loads the answers into ads_ and analytics_, the toggles change just these copies
 * and redraw the rows, and Accept or Decline passes the result on and closes. The open_ flag
 * guards these actions and pairs each Input::OpenModalPanel with one CloseModalPanel, whether the
 * end comes through Close or OnDisable.
 */
#include "screens/ConsentDialog.h"

#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/UI.h"
#include "privacy/Consent.h"

namespace tints {

Ref<ConsentDialog> ConsentDialog::shown;

namespace {

const Color kOn = Color::Hex(0x3ad17a);
const Color kOff{1, 1, 1, 0.22f};

// A row's switch: the pill's colour, the knob's side and the word.
void ShowSwitch(GameObject* row, bool on, const char* yes, const char* no) {
    if (!row) return;
    if (GameObject* pill = row->FindDescendant("Switch"))
        if (auto* img = pill->GetComponent<Image>()) img->color = on ? kOn : kOff;
    if (GameObject* knob = row->FindDescendant("Knob")) {
        Vec3 p = knob->LocalPosition();
        p.x = on ? 45.0f : -45.0f;
        knob->SetLocalPosition(p);
    }
    if (GameObject* state = row->FindDescendant("State"))
        if (auto* t = state->GetComponent<TextLabel>()) t->text = on ? yes : no;
}

}  // namespace

void ConsentDialog::Wire() {
    if (wired_) return;
    wired_ = true;
    // The handlers hold a Ref and ask it again at each press, so a press does nothing once it
    // yields no dialog.
    Ref<ConsentDialog> self = this;
    auto wire = [&](const char* name, void (ConsentDialog::*action)()) {
        GameObject* obj = Object().FindDescendant(name);
        if (!obj) return;
        Button* b = obj->GetComponent<Button>();
        if (!b) b = obj->AddComponent<Button>();
        b->onClick = [self, action] {
            if (ConsentDialog* d = self.Get()) (d->*action)();
        };
    };
    wire("Btn_ConsentAds", &ConsentDialog::ToggleAds);
    wire("Btn_ConsentAnalytics", &ConsentDialog::ToggleAnalytics);
    wire("Btn_ConsentAccept", &ConsentDialog::Accept);
    wire("Btn_ConsentDecline", &ConsentDialog::Decline);
}

void ConsentDialog::Open() {
    if (open_) return;
    // Closing does not reset shown, so IsOpen tells a dialog still on screen from one already
    // answered.
    if (ConsentDialog* other = shown.Get(); other && other != this && other->IsOpen()) return;
    Wire();
    const ConsentChoice now = Consent::Current().value_or(ConsentChoice{true, true});
    ads_ = now.personalisedAds;
    analytics_ = now.analytics;
    open_ = true;
    shown = this;
    Input::OpenModalPanel();
    Object().SetActive(true);
    ShowRows();
}

void ConsentDialog::ShowRows() {
    ShowSwitch(Object().FindDescendant("Btn_ConsentAds"), ads_, "YES", "NO");
    ShowSwitch(Object().FindDescendant("Btn_ConsentAnalytics"), analytics_, "ON", "OFF");
}

void ConsentDialog::ToggleAds() {
    if (!open_) return;
    ads_ = !ads_;
    ShowRows();
}

void ConsentDialog::ToggleAnalytics() {
    if (!open_) return;
    analytics_ = !analytics_;
    ShowRows();
}

void ConsentDialog::Accept() {
    if (!open_) return;
    Consent::Answer(ConsentChoice{ads_, analytics_});
    Close();
}

void ConsentDialog::Decline() {
    if (!open_) return;
    ads_ = analytics_ = false;
    Consent::Answer(ConsentChoice{false, false});
    Close();
}

void ConsentDialog::Close() {
    // Cleared before SetActive, so an OnDisable set off by the hiding returns early and the modal
    // panel is not closed twice.
    open_ = false;
    Input::CloseModalPanel();
    Object().SetActive(false);
    if (onClosed) {
        // A copy is called, so the callback may replace or clear onClosed while it runs.
        auto fn = onClosed;
        fn();
    }
}

void ConsentDialog::OnDisable() {
    // Taken away while open (its screen destroyed): the finger goes back to the game.
    if (!open_) return;
    open_ = false;
    Input::CloseModalPanel();
}

}  // namespace tints
