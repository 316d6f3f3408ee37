// The mixer: a fixed pool of voices playing mono sounds on two buses (effects and
// music) into interleaved stereo, with the music's sequencer counting samples inside.
//
// Threads. The frame loop only calls Push; everything else runs where the output is
// pulled: the audio device's callback, or the frame loop itself when a run renders its
// mix offline. Render allocates nothing and takes no lock: requests arrive through a
// lock-free single-producer ring and are applied at the start of each Render call.
//
// No clicks: a voice fades in over a few milliseconds and out over kStopFadeSeconds
// when stopped or stolen; bus and master gains glide; a peak limiter holds the output
// at or under kCeiling (-1 dBFS), so it never clips.
#pragma once

#include <cstdint>

#include "audio/SpscRing.h"

namespace tints {

enum class Bus : uint8_t { Effects = 0, Music = 1 };
constexpr int kBusCount = 2;

// A mono sound at the mixer's sample rate. The mixer reads it and never owns it.
struct SoundData {
    const float* samples = nullptr;
    int frames = 0;
};

// One note of a song: at `step` (16th notes from the loop's start) play `sound` on the
// music bus at this pitch (playback rate), gain and pan (-1 left .. 1 right).
struct SongNote {
    uint16_t step = 0;
    uint16_t sound = 0;
    float pitch = 1, gain = 1, pan = 0;
};

// A looping song: `notes` sorted by step, `steps` long, at `bpm` (quarter notes).
struct Song {
    const SongNote* notes = nullptr;
    int noteCount = 0;
    int steps = 0;
    float bpm = 100;
};

struct MixCommand {
    enum class Kind : uint8_t {
        Play,      // sound, bus, gain, pitch, pan, delay (in samples)
        StopBus,   // bus: every voice of the bus fades out
        BusGain,   // bus, value: the bus's level (0 mutes)
        Duck,      // value: seconds the music stays ducked
        Song,      // sound: the song to loop (a song index), or kNoSong to stop
        Pause,     // value: 1 silences the whole mix, 0 brings it back
        GamePause  // value: 1 quietens the music (the game stands still), 0 back
    };
    Kind kind = Kind::Play;
    Bus bus = Bus::Effects;
    uint16_t sound = 0;
    float gain = 1, pitch = 1, pan = 0, value = 0;
    uint32_t delay = 0;
};

class Mixer {
public:
    static constexpr int kVoices = 32;
    static constexpr int kBlock = 256;  // frames mixed at a time
    static constexpr float kCeiling = 0.891251f;  // -1 dBFS
    static constexpr float kStartFadeSeconds = 0.002f;
    static constexpr float kStopFadeSeconds = 0.015f;
    static constexpr float kDuckLevel = 0.4f;     // about -8 dB under a big moment
    static constexpr float kGamePauseLevel = 0.3f;
    static constexpr uint16_t kNoSong = 0xffff;

    explicit Mixer(int sampleRate);
    int SampleRate() const { return sampleRate_; }

    // Before any Render (they are not for a running device).
    void SetSounds(const SoundData* sounds, int count);
    void SetSongs(const Song* songs, int count);

    // ---- frame loop
    // False when the ring is full: the request is dropped.
    bool Push(const MixCommand& c) { return ring_.Push(c); }

    // ---- where the output is pulled
    // Interleaved stereo floats, each within [-kCeiling, kCeiling].
    void Render(float* out, int frames);
    // The same as 16-bit samples.
    void RenderS16(int16_t* out, int frames);

    // Pulling side only (tests): voices sounding or waiting for their delay.
    int ActiveVoices() const;
    // Pulling side only: the limiter's current gain (1 when idle).
    float LimiterGain() const { return limiterGain_; }

private:
    struct Voice {
        bool active = false;
        bool stopping = false;
        Bus bus = Bus::Effects;
        uint16_t sound = 0;
        uint32_t delay = 0;
        uint64_t serial = 0;  // start order, for stealing the oldest
        double pos = 0;
        double rate = 1;
        float gain = 1;
        float panL = 1, panR = 1;
        float fade = 0;  // 0..1
        float fadeStep = 0;
        float lastL = 0, lastR = 0;
    };

    void Apply(const MixCommand& c);
    void StartVoice(uint16_t sound, Bus bus, float gain, float pitch, float pan, uint32_t delay);
    void MixVoice(Voice& v, int frames);
    void RunSequencer(int frames);
    int FramesToNextStep() const;
    void MixBlock(float* out, int frames);

    int sampleRate_;
    const SoundData* sounds_ = nullptr;
    int soundCount_ = 0;
    const Song* songs_ = nullptr;
    int songCount_ = 0;
    SpscRing<MixCommand, 256> ring_;
    Voice voices_[kVoices];
    uint64_t serial_ = 0;

    float bus_[kBusCount][2][kBlock] = {};
    float declick_[kBusCount][2] = {};
    float busLevel_[kBusCount] = {1, 1};   // asked for
    float busGain_[kBusCount] = {1, 1};    // gliding towards the asked level
    float masterGain_ = 1;
    bool paused_ = false;
    bool gamePaused_ = false;
    uint64_t duckFrames_ = 0;
    float duckGain_ = 1;
    float limiterGain_ = 1;
    float glide_, duckAttack_, duckRelease_, limiterRelease_, startFade_, stopFade_, declickDecay_;

    // The sequencer.
    int song_ = -1;
    int step_ = 0;
    int nextNote_ = 0;
    double stepFrames_ = 0;
    double stepPos_ = 0;  // frames into the current step
};

}  // namespace tints
