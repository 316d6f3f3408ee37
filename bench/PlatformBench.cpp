// Engine-service costs that sit on per-frame paths: log number formatting and random draws.
#include <benchmark/benchmark.h>

#include "platform/Log.h"
#include "platform/Random.h"

namespace {

void BM_NumFormat(benchmark::State& state) {
    float v = 0.16f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tints::Num(v));
        v += 1.37f;
    }
}
BENCHMARK(BM_NumFormat);

void BM_RandomRange(benchmark::State& state) {
    tints::Random random(42);
    for (auto _ : state) {
        benchmark::DoNotOptimize(random.Range(-10.0f, 10.0f));
        benchmark::DoNotOptimize(random.Range(0, 360));
    }
}
BENCHMARK(BM_RandomRange);

}  // namespace
