// The device asks for interleaved stereo floats; SDL converts to whatever the hardware
// takes. Only the frequency may change, and the sounds are made at the rate obtained.
//
// In a browser the audio context starts suspended until the page has seen a gesture
// (the page resumes it), and a hidden tab stops it: while the device pulls nothing, the
// effects asked for are dropped rather than burst out later.
#include "app/WindowAudio.h"

#include <string>

#include "audio/Mixer.h"
#include "platform/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace tints {

namespace {
// The device has not pulled for this long: it is stopped (suspended, hidden).
constexpr double kStalledSeconds = 0.25;
}  // namespace

WindowAudio::WindowAudio(AudioSystem* audio, bool wanted) : audio_(audio) {
    if (!audio_) return;
    audio_->SetHaptics(this);
#ifndef __EMSCRIPTEN__
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i)
            if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    }
#endif
    if (!wanted) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Audio: no sound (") + SDL_GetError() + "); the game plays silently");
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 21 ms: short enough for a tap, long enough for the web
    want.callback = &WindowAudio::Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        Log::Warning(std::string("Audio: no output device (") + SDL_GetError() + "); the game plays silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
#ifdef __EMSCRIPTEN__
    // Making the sounds takes a quarter of a second in a browser, whose audio waits for
    // the first touch anyway: they are made once the first pictures are up
    // (AfterFirstPictures), and until then the device plays silence.
    mixerRate_ = have.freq;
#else
    audio_->StartMixer(have.freq);
#endif
    SDL_PauseAudioDevice(device_, 0);
    stalledSince_ = SDL_GetPerformanceCounter();
}

WindowAudio::~WindowAudio() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (controller_) SDL_GameControllerClose(controller_);
    if (audio_) audio_->SetHaptics(nullptr);
}

void WindowAudio::Callback(void* self, Uint8* stream, int len) {
    auto* w = static_cast<WindowAudio*>(self);
    Mixer* mixer = w->audio_->GetMixer();
    const int frames = len / static_cast<int>(2 * sizeof(float));
    if (mixer) {
        mixer->Render(reinterpret_cast<float*>(stream), frames);
    } else {
        SDL_memset(stream, 0, static_cast<size_t>(len));
    }
    w->pulled_.fetch_add(1, std::memory_order_relaxed);
}

void WindowAudio::Update(bool pausedByPlayer, bool gameStandsStill) {
    if (!audio_) return;
    audio_->SetPaused(pausedByPlayer, gameStandsStill);
    if (!device_) return;

    const uint64_t pulled = pulled_.load(std::memory_order_relaxed);
    const uint64_t now = SDL_GetPerformanceCounter();
    if (pulled != pulledSeen_) {
        pulledSeen_ = pulled;
        stalledSince_ = now;
        audio_->SetOutputLive(true);
    } else if (static_cast<double>(now - stalledSince_) / static_cast<double>(SDL_GetPerformanceFrequency()) >
               kStalledSeconds) {
        audio_->SetOutputLive(false);
    }
}

void WindowAudio::AfterFirstPictures() {
    if (mixerRate_ <= 0) return;
    audio_->StartMixer(mixerRate_);
    mixerRate_ = 0;
}

void WindowAudio::Handle(const SDL_Event& e) {
#ifndef __EMSCRIPTEN__
    if (e.type == SDL_CONTROLLERDEVICEADDED && !controller_) {
        controller_ = SDL_GameControllerOpen(e.cdevice.which);
    } else if (e.type == SDL_CONTROLLERDEVICEREMOVED && controller_ &&
               SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)) == e.cdevice.which) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
    }
#else
    (void)e;
#endif
}

void WindowAudio::Pulse(Haptic strength) {
    // Milliseconds and the two motors' strength (low, high) of each kind of pulse.
    struct Feel {
        Uint32 ms;
        Uint16 low, high;
    };
    static const Feel kFeels[] = {{0, 0, 0}, {25, 0x1800, 0x5000}, {60, 0x6000, 0x7000}, {180, 0xffff, 0xc000}};
    const Feel& f = kFeels[static_cast<int>(strength) & 3];
    if (f.ms == 0) return;
#ifdef __EMSCRIPTEN__
    EM_ASM({ if (navigator.vibrate) navigator.vibrate($0); }, f.ms);
#else
    if (controller_) SDL_GameControllerRumble(controller_, f.low, f.high, f.ms);
#endif
}

}  // namespace tints
