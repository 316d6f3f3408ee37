// The player's sound choices: effects, music and vibration, each on or off, kept as
// integer preference keys "Tints_Sound", "Tints_Music" and "Tints_Haptics" (1 on, 0
// off; a missing key is on). The settings panel writes them; the audio room reads them.
#pragma once

#include <string>

namespace tints {

class PreferenceStore;

struct SoundSettings {
    bool sound = true;    // effects
    bool music = true;    // the music bus
    bool haptics = true;  // vibration

    bool operator==(const SoundSettings&) const = default;
};

enum class SoundSetting { Sound, Music, Haptics };

// "Tints_Sound", "Tints_Music", "Tints_Haptics".
std::string SettingKey(SoundSetting which);

// Missing keys read as on. A stored value other than 0 or 1 (a hand-edited or damaged
// save) reads as on, with one warning naming the key. No store: all on.
SoundSettings LoadSoundSettings(const PreferenceStore* prefs);
// Writes one choice (the store saves at once).
void SaveSoundSetting(PreferenceStore* prefs, SoundSetting which, bool on);

bool SettingValue(const SoundSettings& s, SoundSetting which);
void SetSettingValue(SoundSettings& s, SoundSetting which, bool on);

}  // namespace tints
