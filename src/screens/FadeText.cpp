/*
 * Raises a label's alpha in a routine started at each enable.
 */
#include "screens/FadeText.h"

#include "platform/Math.h"
#include "platform/Time.h"

namespace tints {

void FadeText::OnEnable() {
    text = GetComponent<TextLabel>();
    if (TextLabel* label = text.Get()) label->color.a = 0;
    StartRoutine(Fade_Timer());
}

Routine FadeText::Fade_Timer() {
    float t = 0;
    while (t > -1) {
        TextLabel* label = text.Get();
        // A FadeTime of zero goes straight to full alpha; t = -2 then fails the loop test one
        // frame later.
        if (t < FadeTime) {
            t += Time::DeltaTime();
            if (label) label->color.a = FadeTime > 0 ? Clamp01(t / FadeTime) : 1.0f;
        } else {
            if (label) label->color.a = 1;
            t = -2;
        }
        co_await NextFrame{};
    }
}

}  // namespace tints
