/*
 * Keeps each sound switch as a 0 or 1 under its own preference key; loading and saving meet only
 * through SettingKey, so both must build keys there.
 */
#include "audio/SoundSettings.h"

#include "platform/AppInfo.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"

namespace tints {

// Changing a suffix or the product name orphans values already stored under the old key.
std::string SettingKey(SoundSetting which) {
    const char* suffix = which == SoundSetting::Sound ? "_Sound" : which == SoundSetting::Music ? "_Music" : "_Haptics";
    return std::string(ProductName()) + suffix;
}

bool SettingValue(const SoundSettings& s, SoundSetting which) {
    switch (which) {
        case SoundSetting::Sound: return s.sound;
        case SoundSetting::Music: return s.music;
        case SoundSetting::Haptics: return s.haptics;
    }
    // Reached only when `which` holds none of the three cases.
    return true;
}

void SetSettingValue(SoundSettings& s, SoundSetting which, bool on) {
    switch (which) {
        case SoundSetting::Sound: s.sound = on; break;
        case SoundSetting::Music: s.music = on; break;
        case SoundSetting::Haptics: s.haptics = on; break;
    }
}

// A null store or a missing key leaves the struct's own default standing.
SoundSettings LoadSoundSettings(const PreferenceStore* prefs) {
    SoundSettings s;
    if (!prefs) return s;
    for (SoundSetting which : {SoundSetting::Sound, SoundSetting::Music, SoundSetting::Haptics}) {
        const std::string key = SettingKey(which);
        if (!prefs->HasKey(key)) continue;
        const int v = prefs->GetInt(key, 1);
        // A stored 2, say, is logged and skipped, so that switch keeps its default while the
        // others still load.
        if (v != 0 && v != 1) {
            Log::Warning("Settings: " + key + " holds " + Num(v) + ", not 0 or 1; read as on");
            continue;
        }
        SetSettingValue(s, which, v == 1);
    }
    return s;
}

// With a null store the change is dropped silently.
void SaveSoundSetting(PreferenceStore* prefs, SoundSetting which, bool on) {
    if (prefs) prefs->SetInt(SettingKey(which), on ? 1 : 0);
}

}  // namespace tints
