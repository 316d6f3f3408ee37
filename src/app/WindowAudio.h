// The window's sound and touch: SDL's audio device pulling the mixer, and the vibration
// of the platform (a game controller's rumble on the desktop, the Vibration API in a
// browser). Compiled only in window builds, with the rest of Window*.cpp.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "audio/Audio.h"

namespace tints {

class WindowAudio final : public HapticsDevice {
public:
    // Opens the default output device and starts the mixer at its rate (in a browser,
    // after the first frame). With none (or
    // when `wanted` is false) the game plays silently: one warning, the mixer never
    // starts, the sounds are still counted for the trace.
    WindowAudio(AudioSystem* audio, bool wanted);
    ~WindowAudio() override;  // closes the device while the mixer still exists
    WindowAudio(const WindowAudio&) = delete;
    WindowAudio& operator=(const WindowAudio&) = delete;

    // Each loop of the window: the player's pause (Esc, focus lost, minimised) silences
    // the mix; a game that stands still (a tutorial prompt) quietens the music.
    void Update(bool pausedByPlayer, bool gameStandsStill);
    // The first pictures are up: in a browser the mixer starts now (see the constructor).
    void AfterFirstPictures();
    // Controllers come and go.
    void Handle(const SDL_Event& e);

    void Pulse(Haptic strength) override;

private:
    static void Callback(void* self, Uint8* stream, int len);

    AudioSystem* audio_;
    SDL_AudioDeviceID device_ = 0;
    SDL_GameController* controller_ = nullptr;
    std::atomic<uint64_t> pulled_{0};  // callbacks so far
    uint64_t pulledSeen_ = 0;
    uint64_t stalledSince_ = 0;        // performance counter when the device last stood still
    int mixerRate_ = 0;                // the mixer is still to start at this rate (in a browser)
};

}  // namespace tints
