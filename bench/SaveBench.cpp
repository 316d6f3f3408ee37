// What a level's end costs the frame thread to save coins and level: one commit written at
// once (the caller waits for the three flushes) against one handed to the writer thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/PreferenceStore.h"

namespace {

namespace fs = std::filesystem;

void LandingSave(benchmark::State& state, tints::PreferenceStore::Writes writes) {
    // Next to the build, not in /tmp: the cost of a flush depends on the disk under it.
    const fs::path dir = fs::current_path() / ("tints-save-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        tints::PreferenceStore store(dir / "preferences.txt", writes);
        int level = 1;
        for (auto _ : state) {
            tints::PreferenceStore::Transaction landing(store);
            store.SetInt("Tints_Coins", level * 25);
            store.SetInt("Tints_Level", ++level);
            benchmark::DoNotOptimize(landing.Commit());
            state.PauseTiming();
            store.Flush();  // the writer's work is not the frame's: wait outside the timing
            state.ResumeTiming();
        }
    }
    fs::remove_all(dir);
}

void BM_LandingSaveNow(benchmark::State& state) { LandingSave(state, tints::PreferenceStore::Writes::Now); }
BENCHMARK(BM_LandingSaveNow)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LandingSaveBackground(benchmark::State& state) {
    LandingSave(state, tints::PreferenceStore::Writes::Background);
}
BENCHMARK(BM_LandingSaveBackground)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
