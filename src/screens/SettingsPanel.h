// The settings panel of a screen: a gear ("Btn_Settings") opens it, three toggles
// ("Btn_Sound", "Btn_Music", "Btn_Haptics") switch effects, music and vibration, and
// "Btn_Close" closes it. Each choice is saved at once (audio/SoundSettings.h) and
// reaches the audio system at once.
//
// It sits on the screen's root and finds its pieces by name under it: the panel
// "uSettings" and the buttons. A toggle shows its state in its child text "State"
// ("ON" / "OFF") and the colour of its own image. Any other button placed in the
// panel is its adder's to wire (content/ScreenTemplate.cpp builds the rows).
//
// While the panel is open its backdrop takes every press, so the run cannot start
// from behind it.
#pragma once

#include "audio/SoundSettings.h"
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace tints {

class SettingsPanel final : public Behaviour<SettingsPanel> {
public:
    static constexpr Color kOnColor{0.227f, 0.82f, 0.478f, 1};   // the screens' green
    static constexpr Color kOffColor{1, 1, 1, 0.25f};

    Ref<GameObject> uSettings;

    void Open();
    void Close();
    bool IsOpen() const;
    void Toggle(SoundSetting which);

    void RemapRefs(const CloneMap& map) override { map.Remap(uSettings); }

protected:
    void OnCreate() override;

private:
    void Wire(const char* button, void (SettingsPanel::*action)());
    void ShowStates();
};

}  // namespace tints
