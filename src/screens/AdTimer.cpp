#include "screens/AdTimer.h"

#include <cmath>

#include "audio/Audio.h"
#include "game/GameManager.h"
#include "platform/Math.h"
#include "platform/Time.h"
#include "screens/UI_Objs.h"

namespace tints {

void AdTimer::OnCreate() {
    // The nearest enclosing panel that holds a skip control: the ring may sit deeper in
    // the offer than next to it.
    for (GameObject* panel = Object().Parent(); panel && !SkipBtn; panel = panel->Parent())
        SkipBtn = panel->FindDescendant("Btn_Skip");
}

void AdTimer::OnEnable() {
    if (GameObject* skip = SkipBtn.Get()) skip->SetActive(false);
    TimerImg = GetComponent<FillImage>();
    if (FillImage* ring = TimerImg.Get()) ring->fillAmount = 1;
    StartRoutine(AdBtn_Timer());
}

UI_Objs* AdTimer::OwnScreen() const {
    for (GameObject* o = Object().Parent(); o; o = o->Parent())
        if (UI_Objs* screen = o->GetComponent<UI_Objs>()) return screen;
    return nullptr;
}

Routine AdTimer::AdBtn_Timer() {
    float t = AdShow_Timer;
    bool skipShown = false;
    while (t > -1) {
        GameManager* gm = GameManager::instance.Get();
        FillImage* ring = TimerImg.Get();
        if (t > 0 && gm && gm->GameOver >= 1) {
            const float before = t;
            t -= Time::DeltaTime();
            // A tick at each whole second the ring passes.
            if (std::floor(before) != std::floor(t) && t > 0) Audio::Play(Sfx::Tick);
            if (ring) ring->fillAmount = AdShow_Timer > 0 ? Clamp01(t / AdShow_Timer) : 0.0f;
            if (!skipShown && AdShow_Timer - t > Skip_Timer) {
                skipShown = true;
                if (GameObject* skip = SkipBtn.Get()) skip->SetActive(true);
            }
        } else {
            if (ring) ring->fillAmount = 0;
            t = -2;
            // Ends the offer of the screen this ring is on (by now the game may show
            // another one); hiding this panel also ends this routine.
            if (UI_Objs* screen = OwnScreen()) screen->Failed();
        }
        co_await NextFrame{};
    }
}

}  // namespace tints
