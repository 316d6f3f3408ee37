/*
 * Turns the game's requests for sound, music and vibration into mixer commands and vibration
 * pulses. The static Audio calls forward to the installed AudioSystem, whose methods choose pitch,
 * gain and delay; effects pass through Play, which notes the sound in the frame's record before
 * deciding whether the mixer hears of it. Settings, the player's pause and the colour set are kept
 * even without a mixer, and StartMixer passes them on.
 */
#include "audio/Audio.h"

#include <algorithm>
#include <cmath>

#include "audio/Mixer.h"
#include "audio/SoundBank.h"
#include "platform/Engine.h"
#include "platform/UI.h"

namespace tints {

namespace {

AudioSystem* g_current = nullptr;

// Indexed by the value of Sfx, so the order must follow the enum. The assert below catches a
// missing name, not two swapped ones.
const char* const kNames[] = {"coin",  "cross", "arch",   "hit",    "shell_break", "trampoline", "ramp",
                              "charge", "landing", "click", "tick", "prompt",      "complete",   "failed"};
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(Sfx::Count));

// Coins closer together than this make a row: each one a step higher.
constexpr double kCoinRowGap = 0.4;
// Pentatonic steps of a coin row (semitones), the last one repeating.
constexpr int kCoinSteps[] = {0, 2, 4, 7, 9, 12, 14, 16};
// Level of the music bus against the effects: the tune sits well under them.
constexpr float kMusicLevel = 0.2f;
// Each effect's level on its bus; the recipes already set their peaks.
constexpr float kEffectLevel = 1.0f;

}  // namespace

const char* SfxName(Sfx s) {
    const auto i = static_cast<size_t>(s);
    return i < static_cast<size_t>(Sfx::Count) ? kNames[i] : "?";
}

// Play's xorshift generator could never leave a state of 0, so the lowest bit is forced on: seed 1
// gives 2654448106, stored as 2654448107.
AudioSystem::AudioSystem(const SoundSettings& settings, uint64_t seed)
    : settings_(settings), rng_(static_cast<uint32_t>(seed * 2654435761u + 12345u) | 1u) {
    g_current = this;
    Button::onAnyClick = [] { Audio::Play(Sfx::Click); };
}

AudioSystem::~AudioSystem() {
    // A system built later has taken over the pointer and the click hook; both must then stay.
    if (g_current != this) return;
    g_current = nullptr;
    Button::onAnyClick = nullptr;
}

AudioSystem* AudioSystem::Current() { return g_current; }

void AudioSystem::StartMixer(int sampleRate) {
    if (mixer_) return;
    bank_ = std::make_unique<SoundBank>(sampleRate);
    mixer_ = std::make_unique<Mixer>(sampleRate);
    // The mixer reads the bank's tables by pointer. bank_ is declared before mixer_, so the mixer
    // is destroyed first.
    mixer_->SetSounds(bank_->Sounds(), bank_->SoundCount());
    mixer_->SetSongs(bank_->Songs(), bank_->SongCount());
    ApplyBusGains();
    MixCommand pause;
    pause.kind = MixCommand::Kind::Pause;
    pause.value = pausedByPlayer_ ? 1.0f : 0.0f;
    mixer_->Push(pause);
    if (musicSet_ >= 0) {
        const int set = musicSet_;
        // Music returns early for the set already stored; without this reset a song asked for
        // before the mixer existed would not start.
        musicSet_ = -1;
        Music(set);
    }
}

void AudioSystem::ApplySettings(const SoundSettings& s) {
    settings_ = s;
    ApplyBusGains();
}

void AudioSystem::ApplyBusGains() {
    if (!mixer_) return;
    MixCommand c;
    c.kind = MixCommand::Kind::BusGain;
    c.bus = Bus::Effects;
    c.value = settings_.sound ? kEffectLevel : 0.0f;
    mixer_->Push(c);
    c.bus = Bus::Music;
    c.value = settings_.music ? kMusicLevel : 0.0f;
    mixer_->Push(c);
}

void AudioSystem::SetPaused(bool byPlayer, bool byGame) {
    if (mixer_ && byPlayer != pausedByPlayer_) {
        MixCommand c;
        c.kind = MixCommand::Kind::Pause;
        c.value = byPlayer ? 1.0f : 0.0f;
        mixer_->Push(c);
    }
    if (mixer_ && byGame != pausedByGame_) {
        MixCommand c;
        c.kind = MixCommand::Kind::GamePause;
        c.value = byGame ? 1.0f : 0.0f;
        mixer_->Push(c);
    }
    // Stored last, because the comparisons above need the old flags to push a command only on a
    // change.
    pausedByPlayer_ = byPlayer;
    pausedByGame_ = byGame;
}

void AudioSystem::Record(Sfx s) {
    if (frame_.count < kMaxFrameSounds) frame_.started[frame_.count++] = s;
}

void AudioSystem::Play(Sfx s, float pitch, float gain, float delaySeconds) {
    // Twice in one frame (both characters cross, both pick up their coin) is one sound.
    for (int i = 0; i < frame_.count; ++i)
        if (frame_.started[i] == s) return;
    // Recorded ahead of the checks below, so the trace lists the sound even when it cannot be
    // heard.
    Record(s);
    if (!mixer_ || !settings_.sound || !outputLive_) return;
    // A little life: every play a few percent off, from our own generator (the game's
    // random numbers must not move with the sound).
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits give 0 to just under 1, so the factor runs from 0.97 to just under 1.03.
    const float wobble = 1.0f + 0.03f * (static_cast<float>(rng_ >> 8) / 16777216.0f * 2.0f - 1.0f);
    MixCommand c;
    c.kind = MixCommand::Kind::Play;
    c.bus = Bus::Effects;
    c.sound = static_cast<uint16_t>(s);
    c.gain = gain;
    // Coin and Cross arrive tuned to a scale step; 3 percent is about half a semitone and would
    // spoil that.
    c.pitch = pitch * (s == Sfx::Coin || s == Sfx::Cross ? 1.0f : wobble);
    c.delay = static_cast<uint32_t>(std::max(0.0f, delaySeconds) * static_cast<float>(mixer_->SampleRate()));
    mixer_->Push(c);
    // The music steps back under the big moments.
    if (s == Sfx::Hit || s == Sfx::ShellBreak || s == Sfx::Complete || s == Sfx::Failed) Duck(s == Sfx::Hit ? 0.6f : 1.6f);
}

void AudioSystem::Coin(double gameTime) {
    if (gameTime == lastCoinTime_) return;  // the pair's two coins of one moment
    // Pickups at 1.0, 1.3 and 1.6 s are steps 0, 1 and 2, raised by 0, 2 and 4 semitones; one at
    // 2.1 s is too late for the row and starts again at 0.
    coinStep_ = gameTime - lastCoinTime_ <= kCoinRowGap ? coinStep_ + 1 : 0;
    lastCoinTime_ = gameTime;
    const int n = static_cast<int>(sizeof kCoinSteps / sizeof kCoinSteps[0]);
    Play(Sfx::Coin, SoundBank::Rate(static_cast<float>(kCoinSteps[std::min(coinStep_, n - 1)])), 1.0f);
}

void AudioSystem::Chime(int colourIndex) {
    // The colours walk up the song's pentatonic scale, so a chime never clashes.
    static const int penta[] = {0, 2, 4, 7, 9};
    // The second modulo brings negative indices into 0..4: -1 becomes 4.
    const int i = ((colourIndex % 5) + 5) % 5;
    int semis = SoundBank::KeyOf(std::max(0, musicSet_)) + penta[i];
    // High notes drop an octave: key 5 with scale step 9 is 14, played as 2.
    if (semis > 7) semis -= 12;
    Play(Sfx::Cross, SoundBank::Rate(static_cast<float>(semis)), 1.0f);
}

void AudioSystem::Whoosh(float speed01) {
    const float s = std::clamp(speed01, 0.0f, 1.0f);
    Play(Sfx::Arch, 0.8f + 0.55f * s, 0.45f + 0.55f * s);
}

void AudioSystem::Charge(float power01) {
    const float p = std::clamp(power01, 0.0f, 1.0f);
    // From 3 semitones down to 4 up; a power of 0.5 gives half a semitone up at gain 0.85.
    Play(Sfx::Charge, SoundBank::Rate(-3.0f + 7.0f * p), 0.7f + 0.3f * p);
    Duck(1.2f);
}

// The share grows with the logarithm of the coins, so each doubling adds the same amount. 50 coins
// give log2(5) / log2(20), about 0.54: a gain of 0.88 and four bell notes.
void AudioSystem::Landing(int coins) {
    // 10 coins or fewer: the plain landing; 200 or more: the grandest.
    const float share = coins <= 10 ? 0.0f : std::min(1.0f, std::log2(static_cast<float>(coins) / 10.0f) / std::log2(20.0f));
    Play(Sfx::Landing, 1.0f, 0.75f + 0.25f * share);
    Duck(1.5f);
    if (!mixer_ || !settings_.sound || !outputLive_) return;
    // The sparkle: more bell notes, climbing higher, the bigger the block.
    static const int climb[] = {0, 4, 7, 12, 16, 19, 24};
    // One to seven notes, which keeps the index inside climb.
    const int notes = 1 + static_cast<int>(std::lround(share * 6.0f));
    for (int i = 0; i < notes; ++i) {
        MixCommand c;
        c.kind = MixCommand::Kind::Play;
        c.sound = kSoundBell;
        c.pitch = SoundBank::Rate(static_cast<float>(climb[i]) - 12.0f);
        c.gain = 0.7f + 0.3f * share;
        c.pan = (i % 2 == 0 ? -0.3f : 0.3f) * static_cast<float>(i > 0);
        // The first bell comes 0.12 s after the landing and the others 75 ms apart, so a seventh
        // starts at 0.57 s.
        c.delay = static_cast<uint32_t>((0.12f + 0.075f * static_cast<float>(i)) * static_cast<float>(mixer_->SampleRate()));
        mixer_->Push(c);
    }
}

void AudioSystem::Music(int colourSet) {
    const int set = ((colourSet % SoundBank::kColourSets) + SoundBank::kColourSets) % SoundBank::kColourSets;
    if (set == musicSet_) return;
    musicSet_ = set;
    if (!mixer_) return;
    // The stop must go ahead of the song: the mixer starts a song's first notes as it applies the
    // command, and a later StopBus would fade those out too.
    MixCommand stop;
    stop.kind = MixCommand::Kind::StopBus;
    stop.bus = Bus::Music;
    mixer_->Push(stop);
    MixCommand song;
    song.kind = MixCommand::Kind::Song;
    song.sound = static_cast<uint16_t>(set);
    mixer_->Push(song);
}

void AudioSystem::Duck(float seconds) {
    if (!mixer_) return;
    MixCommand c;
    c.kind = MixCommand::Kind::Duck;
    c.value = seconds;
    mixer_->Push(c);
}

void AudioSystem::Vibrate(Haptic h) {
    // The enum's values rise with strength, so the comparison keeps the frame's strongest request,
    // even with vibration switched off.
    if (static_cast<int>(h) > static_cast<int>(frame_.haptic)) frame_.haptic = h;
    if (haptics_ && settings_.haptics && h != Haptic::None) haptics_->Pulse(h);
}

// ---------------------------------------------------------------- the game's calls

namespace {
double GameTime() { return Engine::Exists() ? Engine::Current().time.time : 0.0; }
}  // namespace

void Audio::Play(Sfx s) {
    if (g_current) g_current->Play(s, 1.0f, 1.0f);
}
void Audio::Coin() {
    if (g_current) g_current->Coin(GameTime());
}
void Audio::Chime(int colourIndex) {
    if (g_current) g_current->Chime(colourIndex);
}
void Audio::Whoosh(float speed01) {
    if (g_current) g_current->Whoosh(speed01);
}
void Audio::Charge(float power01) {
    if (g_current) g_current->Charge(power01);
}
void Audio::Landing(int coins) {
    if (g_current) g_current->Landing(coins);
}
void Audio::Music(int colourSet) {
    if (g_current) g_current->Music(colourSet);
}
void Audio::Duck(float seconds) {
    if (g_current) g_current->Duck(seconds);
}
void Audio::Vibrate(Haptic h) {
    if (g_current) g_current->Vibrate(h);
}

}  // namespace tints
