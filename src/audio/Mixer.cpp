/*
 * Mixes voices and a looping step sequencer into interleaved stereo. Render applies the waiting
 * commands, then cuts the request into blocks that end where a sequencer step does. MixBlock sums
 * the voices into their buses, applies the gains and the limiter, and moves the sequencer on, so
 * new notes begin with the next block. The sound and song tables are held by pointer and must stay
 * alive while the mixer renders.
 */
#include "audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace tints {

namespace {
// Per-sample coefficient of a one-pole glide that covers most of the way in `seconds`.
float Glide(float seconds, int rate) { return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(rate))); }
}  // namespace

Mixer::Mixer(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000) {
    // The coefficients below use the corrected sampleRate_, never the argument, which may be 0. At
    // 48000 Hz a 0.01 s glide covers about 63 percent of the distance in 480 samples.
    glide_ = Glide(0.01f, sampleRate_);
    duckAttack_ = Glide(0.03f, sampleRate_);
    duckRelease_ = Glide(0.35f, sampleRate_);
    limiterRelease_ = Glide(0.12f, sampleRate_);
    startFade_ = 1.0f / (kStartFadeSeconds * static_cast<float>(sampleRate_));
    stopFade_ = 1.0f / (kStopFadeSeconds * static_cast<float>(sampleRate_));
    declickDecay_ = std::exp(-1.0f / (0.002f * static_cast<float>(sampleRate_)));
}

void Mixer::SetSounds(const SoundData* sounds, int count) {
    sounds_ = sounds;
    soundCount_ = sounds ? count : 0;
}

void Mixer::SetSongs(const Song* songs, int count) {
    songs_ = songs;
    songCount_ = songs ? count : 0;
}

// Voices still waiting out their delay or fading to a stop count too.
int Mixer::ActiveVoices() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.active ? 1 : 0;
    return n;
}

void Mixer::Apply(const MixCommand& c) {
    const int bus = static_cast<int>(c.bus) < kBusCount ? static_cast<int>(c.bus) : 0;
    switch (c.kind) {
        case MixCommand::Kind::Play: StartVoice(c.sound, c.bus, c.gain, c.pitch, c.pan, c.delay); break;
        case MixCommand::Kind::StopBus:
            for (Voice& v : voices_)
                if (v.active && static_cast<int>(v.bus) == bus) {
                    // A voice still in its delay has made no sound, so it can end at once; the
                    // others fade out in MixVoice.
                    if (v.delay > 0) v.active = false;
                    v.stopping = true;
                }
            break;
        case MixCommand::Kind::BusGain: {
            busLevel_[bus] = std::clamp(c.value, 0.0f, 4.0f);
            // Nothing sounds on the bus: no glide is needed (a muted bus stays silent
            // from its first note on).
            bool sounding = false;
            for (const Voice& v : voices_) sounding = sounding || (v.active && static_cast<int>(v.bus) == bus);
            if (!sounding) busGain_[bus] = busLevel_[bus];
            break;
        }
        case MixCommand::Kind::Duck:
            // Replaces the time left instead of adding to it. At 48000 Hz, 1.6 s is 76800 frames.
            duckFrames_ = static_cast<uint64_t>(std::max(0.0f, c.value) * static_cast<float>(sampleRate_));
            break;
        case MixCommand::Kind::Song:
            if (c.sound == kNoSong || c.sound >= songCount_ || songs_[c.sound].steps <= 0) {
                song_ = -1;
                break;
            }
            song_ = c.sound;
            step_ = 0;
            nextNote_ = 0;
            stepPos_ = 0;
            // Four steps to a beat: 120 bpm at 48000 Hz gives 6000 frames a step. The floor of 20
            // bpm also prevents a division by zero.
            stepFrames_ = static_cast<double>(sampleRate_) * 60.0 / std::max(20.0, static_cast<double>(songs_[song_].bpm)) / 4.0;
            // Zero frames means no time passes, only that step 0's notes start. The next call
            // moves on to step 1 and would pass over them.
            RunSequencer(0);
            break;
        case MixCommand::Kind::Pause: paused_ = c.value > 0.5f; break;
        case MixCommand::Kind::GamePause: gamePaused_ = c.value > 0.5f; break;
    }
}

void Mixer::StartVoice(uint16_t sound, Bus bus, float gain, float pitch, float pan, uint32_t delay) {
    // Interpolation needs two samples, and !(pitch > 0) turns away NaN as well as zero and
    // negative rates.
    if (sound >= soundCount_ || sounds_[sound].frames < 2 || !(pitch > 0)) return;
    Voice* pick = nullptr;
    for (Voice& v : voices_)
        if (!v.active) {
            pick = &v;
            break;
        }
    if (!pick) {
        // Full: the oldest voice of the same bus makes room (its last sample fades out
        // through the bus's declick, so the cut does not click).
        for (Voice& v : voices_)
            if (v.bus == bus && (!pick || v.serial < pick->serial)) pick = &v;
        // No voice belongs to this bus, so the new sound is dropped instead of cutting into
        // another bus.
        if (!pick) return;
        if (pick->delay == 0) {
            // Added, not assigned, because an earlier cut on this bus may still be fading.
            declick_[static_cast<int>(bus)][0] += pick->lastL;
            declick_[static_cast<int>(bus)][1] += pick->lastR;
        }
    }
    Voice& v = *pick;
    v = Voice{};
    v.active = true;
    v.bus = bus;
    v.sound = sound;
    v.delay = delay;
    v.serial = ++serial_;
    v.rate = pitch;
    v.gain = std::clamp(gain, 0.0f, 4.0f);
    // Equal-power panning: the squares of the two sides always add up to 2. The centre gives 1 and
    // 1, hard left 1.41 and 0.
    const float p = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.785398163f;  // 0 .. pi/2
    v.panL = 1.41421356f * std::cos(p);
    v.panR = 1.41421356f * std::sin(p);
}

void Mixer::MixVoice(Voice& v, int frames) {
    const SoundData& s = sounds_[v.sound];
    float* L = bus_[static_cast<int>(v.bus)][0];
    float* R = bus_[static_cast<int>(v.bus)][1];
    for (int i = 0; i < frames; ++i) {
        if (v.delay > 0) {
            --v.delay;
            continue;
        }
        const int idx = static_cast<int>(v.pos);
        // The interpolation below reads idx + 1, so the voice ends one sample early.
        if (idx + 1 >= s.frames) {  // the end (every sound ends on silence)
            v.active = false;
            return;
        }
        if (v.stopping) {
            v.fade -= stopFade_;
            if (v.fade <= 0) {
                v.active = false;
                return;
            }
        } else if (v.fade < 1) {
            v.fade = std::min(1.0f, v.fade + startFade_);
        }
        const float a = s.samples[idx];
        // A position of 10.25 takes three quarters of sample 10 and one quarter of sample 11.
        const float x = a + (s.samples[idx + 1] - a) * static_cast<float>(v.pos - idx);
        const float y = x * v.gain * v.fade;
        v.lastL = y * v.panL;
        v.lastR = y * v.panR;
        L[i] += v.lastL;
        R[i] += v.lastR;
        v.pos += v.rate;
    }
}

int Mixer::FramesToNextStep() const {
    if (song_ < 0) return kBlock;
    // Rounded up to whole frames, with the excess carried over by RunSequencer. Steps of 5512.5
    // frames alternate between 5513 and 5512, so the tempo does not drift.
    const double left = std::ceil(stepFrames_ - stepPos_);
    return left < 1 ? 1 : left > kBlock ? kBlock : static_cast<int>(left);
}

void Mixer::RunSequencer(int frames) {
    if (song_ < 0) return;
    const Song& song = songs_[song_];
    if (frames > 0) {
        stepPos_ += frames;
        if (stepPos_ + 1e-9 < stepFrames_) return;
        stepPos_ -= stepFrames_;
        if (++step_ >= song.steps) {
            step_ = 0;
            nextNote_ = 0;
        }
    }
    // Relies on the notes being sorted by step, since nextNote_ only moves forward until the song
    // wraps.
    while (nextNote_ < song.noteCount && song.notes[nextNote_].step <= step_) {
        const SongNote& n = song.notes[nextNote_++];
        if (n.step == step_) StartVoice(n.sound, Bus::Music, n.gain, n.pitch, n.pan, 0);
    }
}

void Mixer::MixBlock(float* out, int frames) {
    for (auto& bus : bus_)
        for (auto& side : bus) std::fill(side, side + frames, 0.0f);
    for (Voice& v : voices_)
        if (v.active) MixVoice(v, frames);

    for (int i = 0; i < frames; ++i) {
        if (duckFrames_ > 0) {
            --duckFrames_;
            duckGain_ += (kDuckLevel - duckGain_) * duckAttack_;
        } else {
            duckGain_ += (1.0f - duckGain_) * duckRelease_;
        }
        float l = 0, r = 0;
        for (int b = 0; b < kBusCount; ++b) {
            float target = busLevel_[b];
            if (b == static_cast<int>(Bus::Music)) target *= duckGain_ * (gamePaused_ ? kGamePauseLevel : 1.0f);
            // Gains move a little each sample, because a jump would click.
            busGain_[b] += (target - busGain_[b]) * glide_;
            declick_[b][0] *= declickDecay_;
            declick_[b][1] *= declickDecay_;
            l += busGain_[b] * (bus_[b][0][i] + declick_[b][0]);
            r += busGain_[b] * (bus_[b][1][i] + declick_[b][1]);
        }
        // A pause only turns the output down; voices and sequencer keep moving for as long as
        // Render is called.
        masterGain_ += ((paused_ ? 0.0f : 1.0f) - masterGain_) * glide_;
        l *= masterGain_;
        r *= masterGain_;
        // Peak limiter: instant attack, so nothing passes the ceiling; a slow release.
        limiterGain_ += (1.0f - limiterGain_) * limiterRelease_;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        // A peak of twice the ceiling at full gain sets the gain to 0.5 on this very sample.
        if (peak * limiterGain_ > kCeiling) limiterGain_ = kCeiling / peak;
        out[2 * i] = std::clamp(l * limiterGain_, -kCeiling, kCeiling);
        out[2 * i + 1] = std::clamp(r * limiterGain_, -kCeiling, kCeiling);
    }
    RunSequencer(frames);
}

void Mixer::Render(float* out, int frames) {
    // Commands are taken once per call; one pushed during the mixing waits for the next Render.
    MixCommand c;
    while (ring_.Pop(c)) Apply(c);
    while (frames > 0) {
        const int n = std::min(frames, FramesToNextStep());
        MixBlock(out, n);
        out += 2 * n;
        frames -= n;
    }
}

void Mixer::RenderS16(int16_t* out, int frames) {
    float block[2 * kBlock];
    while (frames > 0) {
        const int n = std::min(frames, kBlock);
        Render(block, n);
        // Samples lie within kCeiling, so the cast fits as long as that is at most 1.
        for (int i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::lrint(block[i] * 32767.0f));
        out += 2 * n;
        frames -= n;
    }
}

}  // namespace tints
