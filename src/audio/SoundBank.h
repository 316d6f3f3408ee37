// Every sound of the game, synthesised at start-up (Synth.h) at the mixer's sample
// rate, and the music: one looping song per colour set of the levels. Nothing is read
// from files. Built once per run on the frame loop's thread, before the mixer plays;
// the buffers then stay put for the mixer to read.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/Audio.h"
#include "audio/Mixer.h"
#include "audio/Synth.h"

namespace tints {

// The effects are numbered as Sfx; after them the layers and the music's instruments.
enum SoundId : uint16_t {
    kSoundBell = static_cast<uint16_t>(Sfx::Count),  // a bright bell note: the landing's sparkle
    kSoundPluck,                                      // the tune
    kSoundPad,                                        // the chords
    kSoundBass,
    kSoundKick,
    kSoundSnare,
    kSoundHat,
    kSoundCount
};

class SoundBank {
public:
    static constexpr int kColourSets = 6;  // one song each; other sets wrap around

    explicit SoundBank(int sampleRate);

    const SoundData* Sounds() const { return data_.data(); }
    int SoundCount() const { return static_cast<int>(data_.size()); }
    const Song* Songs() const { return songs_.data(); }
    int SongCount() const { return static_cast<int>(songs_.size()); }
    const synth::Buffer& Samples(uint16_t id) const { return buffers_[id]; }

    // The key of a colour set's song, in semitones from C (chimes are tuned to it).
    static int KeyOf(int colourSet);
    // The pitch (playback rate) of `semitones` above a sound's own note.
    static float Rate(float semitones);

private:
    void BuildSong(int set);

    int rate_;
    std::vector<synth::Buffer> buffers_;
    std::vector<SoundData> data_;
    std::vector<std::vector<SongNote>> notes_;
    std::vector<Song> songs_;
};

}  // namespace tints
