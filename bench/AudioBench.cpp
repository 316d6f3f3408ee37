// What the audio callback costs: one device block (1024 frames, about 21 ms at 48 kHz)
// of a busy mix, the music playing and effects landing every few blocks. The callback
// must stay far under its block's duration; on the web it shares the main thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/Audio.h"
#include "audio/Mixer.h"
#include "audio/SoundBank.h"

namespace {

void BM_MixerBlockWithMusicAndEffects(benchmark::State& state) {
    static const tints::SoundBank bank(48000);
    tints::Mixer mixer(48000);
    mixer.SetSounds(bank.Sounds(), bank.SoundCount());
    mixer.SetSongs(bank.Songs(), bank.SongCount());
    tints::MixCommand song;
    song.kind = tints::MixCommand::Kind::Song;
    song.sound = 0;
    mixer.Push(song);
    std::vector<float> out(2 * 1024);
    int block = 0;
    for (auto _ : state) {
        if (++block % 4 == 0) {
            tints::MixCommand play;
            play.kind = tints::MixCommand::Kind::Play;
            play.sound = static_cast<uint16_t>(block / 4 % static_cast<int>(tints::Sfx::Count));
            mixer.Push(play);
        }
        mixer.Render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = mixer.ActiveVoices();
}
BENCHMARK(BM_MixerBlockWithMusicAndEffects);

void BM_SoundBankAtStartUp(benchmark::State& state) {
    for (auto _ : state) {
        tints::SoundBank bank(48000);
        benchmark::DoNotOptimize(bank.Sounds());
    }
}
BENCHMARK(BM_SoundBankAtStartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
