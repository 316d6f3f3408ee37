/*
 * Connects a settings panel's buttons to the saved sound settings and the running audio system.
 * OnCreate finds the objects, wires the presses and draws the states; Toggle then flips one
 * setting, saves it, applies it and redraws. No copy of the settings is kept here: Current reads
 * them again for each toggle and each redraw.
 */
#include "screens/SettingsPanel.h"

#include "audio/Audio.h"
#include "platform/Engine.h"
#include "platform/UI.h"

namespace tints {

namespace {

struct ToggleRow {
    const char* button;
    SoundSetting setting;
};
// Drives both the wiring in OnCreate and the drawing in ShowStates, so the two cover the same
// buttons; one missing from the screen is skipped.
constexpr ToggleRow kToggles[] = {
    {"Btn_Sound", SoundSetting::Sound},
    {"Btn_Music", SoundSetting::Music},
    {"Btn_Haptics", SoundSetting::Haptics},
};

SoundSettings Current() {
    // The running audio system comes first. Without one the saved settings are loaded, with null
    // prefs when there is no engine.
    if (const AudioSystem* audio = AudioSystem::Current()) return audio->Settings();
    return LoadSoundSettings(Engine::Exists() ? Engine::Current().prefs : nullptr);
}

}  // namespace

void SettingsPanel::OnCreate() {
    // A panel set beforehand is kept; the search only fills an empty reference.
    if (!uSettings) uSettings = Object().FindDescendant("uSettings");
    Wire("Btn_Settings", &SettingsPanel::Open);
    Wire("Btn_Close", &SettingsPanel::Close);
    Ref<SettingsPanel> self = this;
    for (const ToggleRow& row : kToggles) {
        GameObject* obj = Object().FindDescendant(row.button);
        if (!obj) continue;
        Button* b = obj->GetComponent<Button>();
        if (!b) b = obj->AddComponent<Button>();
        const SoundSetting which = row.setting;
        b->onClick = [self, which] {
            if (SettingsPanel* s = self.Get()) s->Toggle(which);
        };
    }
    ShowStates();
}

void SettingsPanel::Wire(const char* name, void (SettingsPanel::*action)()) {
    GameObject* obj = Object().FindDescendant(name);
    if (!obj) return;
    Button* b = obj->GetComponent<Button>();
    if (!b) b = obj->AddComponent<Button>();
    Ref<SettingsPanel> self = this;
    b->onClick = [self, action] {
        if (SettingsPanel* s = self.Get()) (s->*action)();
    };
}

void SettingsPanel::Open() {
    if (GameObject* p = uSettings.Get()) p->SetActive(true);
    ShowStates();
}

void SettingsPanel::Close() {
    if (GameObject* p = uSettings.Get()) p->SetActive(false);
}

bool SettingsPanel::IsOpen() const {
    const GameObject* p = uSettings.Get();
    // Checks the hierarchy, so a panel left active under a hidden screen does not count as open.
    return p && p->ActiveInHierarchy();
}

void SettingsPanel::Toggle(SoundSetting which) {
    SoundSettings s = Current();
    const bool on = !SettingValue(s, which);
    SetSettingValue(s, which, on);
    // Only the flipped setting is saved, while the audio system gets the whole set. Both happen
    // before ShowStates, which reads the settings back through Current.
    SaveSoundSetting(Engine::Exists() ? Engine::Current().prefs : nullptr, which, on);
    if (AudioSystem* audio = AudioSystem::Current()) audio->ApplySettings(s);
    // Turning vibration on says so with a pulse.
    if (which == SoundSetting::Haptics && on) Audio::Vibrate(Haptic::Light);
    ShowStates();
}

void SettingsPanel::ShowStates() {
    const SoundSettings s = Current();
    for (const ToggleRow& row : kToggles) {
        GameObject* obj = Object().FindDescendant(row.button);
        if (!obj) continue;
        const bool on = SettingValue(s, row.setting);
        if (Image* img = obj->GetComponent<Image>()) img->color = on ? kOnColor : kOffColor;
        if (GameObject* state = obj->FindDescendant("State"))
            if (TextLabel* t = state->GetComponent<TextLabel>()) t->text = on ? "ON" : "OFF";
    }
}

}  // namespace tints
