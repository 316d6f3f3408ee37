// The sound and touch of the game, as the game's code asks for them.
//
//   Audio::Play(Sfx::Hit);            an effect, now
//   Audio::Coin();                    a coin: each coin of a quick row one step higher
//   Audio::Vibrate(Haptic::Medium);   a pulse of the vibration motor
//
// Every call is for the frame loop's thread and costs a few stores: the request goes
// into a fixed ring that the mixer drains (audio/Mixer.h), nothing allocates. All of it
// does nothing while no AudioSystem is installed (tests of other rooms, level tools).
//
// The AudioSystem is installed by the app for a run. It keeps the player's settings
// (audio/SoundSettings.h), the names of the sounds started this frame and the strongest
// vibration asked (the trace's "sfx" and "haptic"), and feeds the mixer only while a
// sink (the audio device, or the offline render of --audio-out) takes its output.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/SoundSettings.h"

namespace tints {

// The game's sounds; their names (SfxName) are what the trace shows.
enum class Sfx : uint8_t {
    Coin,        // "coin"
    Cross,       // "cross": the colour-crossing chime
    Arch,        // "arch": the whoosh of an arch passed
    Hit,         // "hit": an obstacle cracks the shell
    ShellBreak,  // "shell_break": the last hit
    Trampoline,  // "trampoline"
    Ramp,        // "ramp": a ramp's launch
    Charge,      // "charge": the final jump takes off
    Landing,     // "landing": on a reward block
    Click,       // "click": a button
    Tick,        // "tick": a second of the continue ring
    Prompt,      // "prompt": a tutorial prompt shows
    Complete,    // "complete": the level is done
    Failed,      // "failed": the run is over
    Count
};
const char* SfxName(Sfx s);

enum class Haptic : uint8_t { None = 0, Light = 1, Medium = 2, Heavy = 3 };

// What a platform's vibration motor does with a pulse (the window provides one: a game
// controller's rumble on the desktop, the Vibration API in a browser).
class HapticsDevice {
public:
    virtual ~HapticsDevice() = default;
    virtual void Pulse(Haptic strength) = 0;
};

class Mixer;
class SoundBank;

class AudioSystem {
public:
    // The sounds of one frame, for the trace. Sounds past the capacity still play but
    // are not listed.
    static constexpr int kMaxFrameSounds = 16;
    struct FrameRecord {
        Sfx started[kMaxFrameSounds];
        int count = 0;
        Haptic haptic = Haptic::None;
    };

    // Installs itself as the current system (one at a time); the destructor uninstalls.
    explicit AudioSystem(const SoundSettings& settings = {}, uint64_t seed = 1);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    static AudioSystem* Current();

    // Makes the sounds at this sample rate and starts feeding the mixer. Call once,
    // before a sink renders (the device opens first, to learn its real rate).
    void StartMixer(int sampleRate);
    // Null until StartMixer.
    Mixer* GetMixer() { return mixer_.get(); }

    void SetHaptics(HapticsDevice* device) { haptics_ = device; }
    // False while the device pulls nothing (a browser's audio still locked, a hidden
    // tab): effects asked for then are dropped, not burst out when it comes back.
    void SetOutputLive(bool live) { outputLive_ = live; }

    const SoundSettings& Settings() const { return settings_; }
    void ApplySettings(const SoundSettings& s);

    // The game stands still: `byPlayer` (a pause of the window, focus lost) silences
    // everything; a tutorial prompt's pause only quietens the music.
    void SetPaused(bool byPlayer, bool byGame);
    bool PausedByPlayer() const { return pausedByPlayer_; }

    const FrameRecord& ThisFrame() const { return frame_; }
    // After the frame's trace line: the record starts empty for the next frame.
    void EndFrame() { frame_ = FrameRecord{}; }

    // ---- what Audio:: calls
    void Play(Sfx s, float pitch, float gain, float delaySeconds = 0);
    void Coin(double gameTime);
    void Chime(int colourIndex);
    void Whoosh(float speed01);
    void Charge(float power01);
    void Landing(int coins);
    void Music(int colourSet);
    void Duck(float seconds);
    void Vibrate(Haptic h);

private:
    void Record(Sfx s);
    void ApplyBusGains();

    SoundSettings settings_;
    std::unique_ptr<SoundBank> bank_;
    std::unique_ptr<Mixer> mixer_;
    HapticsDevice* haptics_ = nullptr;
    FrameRecord frame_;
    uint32_t rng_;
    double lastCoinTime_ = -1e9;
    int coinStep_ = 0;
    int musicSet_ = -1;
    bool pausedByPlayer_ = false, pausedByGame_ = false;
    bool outputLive_ = true;
};

// The game's calls; each does nothing while no AudioSystem is installed.
struct Audio {
    static void Play(Sfx s);
    // A coin picked up: within a quick row each coin sounds a pentatonic step higher.
    static void Coin();
    // The crossing chime, tuned to the colour the pair turns to.
    static void Chime(int colourIndex);
    // An arch passed at this share (0..1) of the top speed: louder and higher when fast.
    static void Whoosh(float speed01);
    // The final jump takes off with this power (0..1): the charge rises with it.
    static void Charge(float power01);
    // The pair lands on a reward block worth `coins`: the bigger the block, the grander.
    static void Landing(int coins);
    // The music of a level's colour set (the same set keeps its loop going).
    static void Music(int colourSet);
    // Ducks the music under a big moment for about this long.
    static void Duck(float seconds);
    static void Vibrate(Haptic h);
};

}  // namespace tints
