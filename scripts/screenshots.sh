#!/usr/bin/env bash
# Makes the README's screenshots, docs/screenshots/*.png, on a virtual display
# (xvfb-run) at the window's default 540 x 960, and the same game on phone and
# desktop shapes, with and without a simulated notch (shape-*.png). Rerun it after
# any change to the look of the game:
#   scripts/screenshots.sh [BUILD_DIR] [all|game|shapes]   (default: build, all;
#                                                            built first when missing)
#
# Every picture is a scripted run (--input) from a fresh save, so a rerun gives the
# same pictures. The finger for level 1 comes from `tints solve`, and the moments
# (mid-jump, the continue offer, the completed screen) are read from a headless trace
# of the same script, so the shots follow the levels when their layout changes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
which=${2:-all}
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

# The finger that wins level 1 (found by the solver, a few seconds of search).
solution=$work/level1.txt
"$tints" solve --level 1 --out "$solution" --seconds-limit 120 >"$work/solve.log" 2>&1 ||
    { echo "screenshots: tints solve found no way through level 1:" >&2; cat "$work/solve.log" >&2; exit 1; }
# A finger held from the start on level 3 (no tutorial prompts there): the pair runs
# into the first obstacle, and the continue offer follows.
crash=$work/crash.txt
printf '0.25 down\n' >"$crash"
idle=$work/idle.txt
: >"$idle"

# first_time LEVEL SCRIPT CONDITION: game time of the first traced frame where the
# Python expression CONDITION holds for the frame's fields (d); empty when none does.
first_time() {
    local level=$1 script=$2 cond=$3
    rm -rf "$work/data"
    "$tints" --headless --level "$level" --data-dir "$work/data" --input "$script" --seconds 60 \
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

later() { [[ -n $1 ]] && python3 -c "print(round($1 + $2, 3))"; }

# shot NAME LEVEL AT SCRIPT [ask] [FLAG...]: the frame at game time AT as
# docs/screenshots/NAME.png; the flags go to tints (--window, --safe-area). A fresh save
# has no consent answers, so every shot gives them (--consent), but one marked "ask": the
# consent dialog's own picture.
shot() {
    local name=$1 level=$2 at=$3 script=$4
    shift 4
    local consent=--consent=ads=1,analytics=1
    if [[ ${1:-} == ask ]]; then
        consent=
        shift
    fi
    if [[ -z $at ]]; then
        echo "screenshots: $name: the moment never came in the scripted run; not taken" >&2
        return 1
    fi
    rm -rf "$work/data"
    xvfb-run -a -s "-screen 0 1280x2400x24" "$tints" --level "$level" --data-dir "$work/data" --input "$script" \
        --screenshot "$out/$name.png" --at "$at" ${consent:+"$consent"} "$@" >"$work/$name.log" 2>&1 ||
        { echo "screenshots: $name failed:" >&2; cat "$work/$name.log" >&2; return 1; }
    echo "screenshots: $out/$name.png (level $level, game time $at s${*:+, $*})"
}

# level_shot NAME LEVEL AT: a frame of a shipped level, played by its stored solution.
solution_of() { echo "assets/solutions/$(printf 'level_%02d.txt' "$1")"; }
level_shot() { shot "$1" "$2" "$3" "$(solution_of "$2")"; }

status=0
if [[ $which == all || $which == game ]]; then
    shot 1-intro 1 1.0 "$idle" || status=1
    shot 2-run 1 9.0 "$solution" || status=1
    jump=$(first_time 1 "$solution" "d.get('Jump', 0) >= 2")
    shot 3-jump 1 "$(later "$jump" 0.7)" "$solution" || status=1
    fail=$(first_time 3 "$crash" "d.get('GameOver', 0) >= 2")
    shot 4-continue 3 "$(later "$fail" 2.5)" "$crash" || status=1
    won=$(first_time 1 "$solution" "d.get('GameOver', 0) == 1")
    shot 5-completed 1 "$(later "$won" 1.5)" "$solution" || status=1

    # Between the levels: the shop with a skin tried on, the trail styles, and the consent
    # dialog of a first start.
    shopping=$work/shop.txt
    printf '0.3 click Btn_Shop\n0.6 click Skin_Stars\n' >"$shopping"
    shot 6-shop 1 1.5 "$shopping" || status=1
    trails=$work/trails.txt
    printf '0.3 click Btn_Shop\n0.5 click Btn_TabTrails\n0.7 click Trail_Comet\n' >"$trails"
    shot 7-shop-trails 1 1.6 "$trails" || status=1
    shot 8-consent 1 1.0 "$idle" ask || status=1

    # One picture for each of six levels, each in its own colours and with its own idea:
    # the centre trampolines (the bounce after 5 s), the pair in the air over a ramp's gap,
    # bridges, an arch among lanes and gates, the reward landing of a fast level, and the
    # finale's blocks.
    air=$(first_time 9 "$(solution_of 9)" "d['t'] > 5 and d.get('Jump', 0) == 2")
    level_shot level-09-trampolines 9 "$(later "$air" 0.5)" || status=1
    air=$(first_time 10 "$(solution_of 10)" "d.get('Jump', 0) == 2")
    level_shot level-10-ramp 10 "$(later "$air" 0.7)" || status=1
    level_shot level-11-bridges 11 9.5 || status=1
    level_shot level-14-arches 14 8.0 || status=1
    won=$(first_time 25 "$(solution_of 25)" "d.get('GameOver', 0) == 1")
    level_shot level-25-reward 25 "$(later "$won" -1.8)" || status=1
    level_shot level-30-finale 30 16.0 || status=1
fi

# Every shape the game fills: a 9:16 window, phones (19.5:9 at two densities and on
# its side) and a desktop window, each plain and with a notch (a phone's usual insets:
# status bar or camera cut-out at the top, home indicator at the bottom, on its side
# the cut-out at the left and right). The intro shows every kind of anchor (the HUD
# on the top edge, the title under it, the prompt and banner on the bottom edge); the
# completed screen a centred panel with its button.
if [[ $which == all || $which == shapes ]]; then
    won=$(first_time 1 "$solution" "d.get('GameOver', 0) == 1")
    for spec in 540x960:60,40 390x844:47,34 1080x2340:100,66 844x390:0,21,47,47 1280x720:40,40; do
        size=${spec%%:*} notch=${spec#*:}
        shot "shape-$size" 1 1.0 "$idle" --window "$size" || status=1
        shot "shape-$size-notch" 1 1.0 "$idle" --window "$size" --safe-area "$notch" || status=1
        shot "shape-$size-notch-complete" 1 "$(later "$won" 1.5)" "$solution" --window "$size" --safe-area "$notch" ||
            status=1
    done
fi
exit $status
