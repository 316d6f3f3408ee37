#!/usr/bin/env bash
# The same finger in windows of three shapes (9:16, a notched 19.5:9 phone, 16:9)
# gives the same trace, byte for byte: the picture fills each window differently,
# the game does not notice.
#   WindowShapesTest.sh TINTS_BINARY WORK_DIR
# Exit 77 (skipped) when no display can be had at all.
set -euo pipefail
tints=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

source "$(dirname "$0")/VirtualDisplay.sh"

# The start of level 1's stored solution: through the intro and its prompts, a swing.
printf '0.25 down\n4.25 up\n' >"$work/finger.txt"
shape() {
    local name=$1
    shift
    "${run[@]}" "$tints" --level 1 --data-dir "$work/$name-data" --input "$work/finger.txt" --no-ads \
        --trace "$work/$name.jsonl" --screenshot "$work/$name.png" --at 5 "$@" >"$work/$name.out" 2>&1 ||
        { echo "$name: tints failed:"; cat "$work/$name.out"; exit 1; }
}
shape reference --window 270x480
shape phone --window 195x422 --safe-area 24,17
shape desktop --window 320x180

frames=$(wc -l <"$work/reference.jsonl")
if [[ $frames -lt 150 ]]; then
    echo "the reference run traced only $frames frames"
    exit 1
fi
status=0
for name in phone desktop; do
    if ! cmp -s "$work/reference.jsonl" "$work/$name.jsonl"; then
        echo "$name: the trace differs from the 9:16 window's:"
        diff "$work/reference.jsonl" "$work/$name.jsonl" | head -5
        status=1
    fi
done
[[ $status -eq 0 ]] && echo "$frames frames, the same trace in all three windows"
exit $status
