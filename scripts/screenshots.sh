#!/usr/bin/env bash
# Makes the README's screenshots, docs/screenshots/*.png, from level 1 on a virtual
# display (xvfb-run), at the window's default 540 x 960. Rerun it after any change
# to the look of the game:
#   scripts/screenshots.sh [BUILD_DIR]      (default: build; built first when missing)
#
# Each picture is a scripted run (--input) of a fresh save, so every run gives the
# same pictures. The moments (mid-jump, the continue offer, the completed screen)
# are found from a headless trace of the same script, so the shots follow the level
# when its layout changes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tints=$build/tints
if [[ ! -x $tints ]]; then
    make build BUILD_DIR="$build"
fi
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing (scripts/deps.sh installs it)" >&2; exit 1; }

out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1

# The finger: hold to swing the pair across, let go to let them part, in a steady
# rhythm. Good enough to weave the colours and take the jumps of level 1.
play=$work/play.txt
{
    echo "0.8 down"
    t=2.0
    for _ in $(seq 1 40); do
        echo "$t up"
        t=$(python3 -c "print(round($t + 0.45, 2))")
        echo "$t down"
        t=$(python3 -c "print(round($t + 0.75, 2))")
    done
} >"$play"
# A finger that starts the run and then never lets the pair part: it meets the
# first obstacle head on.
crash=$work/crash.txt
printf '0.8 down\n' >"$crash"
# A finger that starts the run and leaves the pair at rest: the run to the finish.
cruise=$work/cruise.txt
printf '0.8 down\n2.0 up\n' >"$cruise"
# The completed panel's continue control must not be pressed: the shot wants it shown.

# first_time SCRIPT CONDITION: game time of the first traced frame where the Python
# expression CONDITION holds for the frame's fields (d), or nothing.
first_time() {
    local script=$1 cond=$2
    rm -rf "$work/data"
    "$tints" --headless --level 1 --data-dir "$work/data" --input "$script" --seconds 90 \
        --trace "$work/trace.jsonl" >/dev/null 2>&1 || true
    python3 - "$work/trace.jsonl" "$cond" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    d = json.loads(line)
    if eval(sys.argv[2], {}, {"d": d}):
        print(d["t"])
        break
PY
}

# shot NAME AT SCRIPT: the frame at game time AT of SCRIPT, as NAME.png.
shot() {
    local name=$1 at=$2 script=$3
    if [[ -z $at ]]; then
        echo "screenshots: $name: the moment never came in the scripted run; not taken" >&2
        return 0
    fi
    rm -rf "$work/data"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$tints" --level 1 --data-dir "$work/data" --input "$script" \
        --screenshot "$out/$name.png" --at "$at" >"$work/$name.log" 2>&1 ||
        { echo "screenshots: $name failed:" >&2; cat "$work/$name.log" >&2; return 1; }
    echo "screenshots: $out/$name.png (game time $at s)"
}

later() { [[ -n $1 ]] && python3 -c "print(round($1 + $2, 3))"; }

shot 1-intro 1.0 "$cruise"
shot 2-run 6.5 "$play"
jump=$(first_time "$play" "d.get('Jump', 0) >= 2")
shot 3-jump "$(later "$jump" 0.35)" "$play"
fail=$(first_time "$crash" "d.get('GameOver', 0) == 2")
shot 4-continue "$(later "$fail" 2.4)" "$crash"
done_=$(first_time "$cruise" "d.get('GameOver', 0) == 1")
shot 5-completed "$(later "$done_" 1.5)" "$cruise"
