#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (address + undefined sanitizers) and
# runs each for SECONDS, seeded from the shipped assets. Exit 1 when one finds a crash,
# a hang or a leak; its input is kept under BUILD_DIR/artifacts/.
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]      (default 60 s each, build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
BUILD=${2:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTINTS_FUZZ=ON -DTINTS_WINDOW=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target tints_fuzzers

# Seeds: every input starts as something the game ships.
seeds="$BUILD/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{LevelTextFuzz,AfterSequenceFuzz,FingerScriptFuzz,AdsConfigFuzz,AdIdAnswerFuzz,PreferencesFuzz}
for level in 1 5 10 20 30; do
    { printf "\\$(printf '%03o' "$level")"; cat assets/levels.txt; } >"$seeds/LevelTextFuzz/level-$level"
done
for level in 31 47 300; do
    { printf "\\$(printf '%03o' $((level % 256)))\\$(printf '%03o' $((level / 256)))"
      cat assets/after_sequence.txt; } >"$seeds/AfterSequenceFuzz/level-$level"
done
cp assets/solutions/*.txt "$seeds/FingerScriptFuzz/"
cp assets/ads_config.txt "$seeds/AdsConfigFuzz/"
printf 'banner:house-pub-4815162342000001/1000000001,inter:house-pub-4815162342000001/1000000002,reward:house-pub-4815162342000001/1000000003' \
    >"$seeds/AdIdAnswerFuzz/answer"
# A real save, made by the store itself.
printf 'tints-preferences 1\nTints_Coins=519\nTints_Level=8\nend 2 %s\n' \
    "$(printf 'tints-preferences 1\nTints_Coins=519\nTints_Level=8\n' | python3 -c '
import sys
h = 0xcbf29ce484222325
for b in sys.stdin.buffer.read():
    h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
print("%016x" % h)')" >"$seeds/PreferencesFuzz/save"

mkdir -p "$BUILD/artifacts" "$BUILD/corpus"
# The preferences target saves through the real store, three flushes a save: on a memory
# file system those cost nothing, so the time goes into inputs.
[[ -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
status=0
summary=""
for target in LevelTextFuzz AfterSequenceFuzz FingerScriptFuzz AdsConfigFuzz AdIdAnswerFuzz PreferencesFuzz; do
    corpus="$BUILD/corpus/$target"
    mkdir -p "$corpus"
    log="$BUILD/$target.log"
    echo "== $target: ${SECONDS_EACH} s"
    if ! "$BUILD/$target" "$corpus" "$seeds/$target" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$BUILD/artifacts/$target-" >"$log" 2>&1; then
        status=1
        echo "$target FOUND A FAULT:"; grep -E "ERROR|SUMMARY|Test unit written" "$log" | head -5
    fi
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    summary+="$(printf '%-18s %12s executions\n' "$target" "$runs")"$'\n'
done
printf '\n%s' "$summary"
exit $status
