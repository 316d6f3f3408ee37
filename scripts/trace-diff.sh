#!/usr/bin/env bash
# Replays the 30 stored solutions headless with two builds and reports any difference in
# what they wrote: the frame trace (--trace), the log (--log) and standard output with the
# exit code. For changes that must not change behaviour (speed, memory, tidying).
#
#   scripts/trace-diff.sh BUILD_A BUILD_B     e.g. ../before/build build
#
# Both builds replay the solutions of this tree. Exit 0 when every file matches, 1 when one
# differs (the first differing line of each is shown), 2 on bad arguments.
set -u
if [ $# -ne 2 ] || [ ! -x "$1/tints" ] || [ ! -x "$2/tints" ]; then
    echo "usage: $0 BUILD_A BUILD_B  (folders that hold a built tints)" >&2
    exit 2
fi
tree=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

replay() {  # build out
    mkdir -p "$2"
    for f in "$tree"/assets/solutions/level_*.txt; do
        n=$(basename "$f" .txt)
        n=$((10#${n#level_}))
        data=$(mktemp -d -p "$work")
        "$1/tints" --headless --no-ads --level "$n" --input "$f" --data-dir "$data" \
            --trace "$2/trace$n.json" --log "$2/log$n.txt" >"$2/out$n.txt" 2>&1
        echo "exit $?" >>"$2/out$n.txt"
    done
}

replay "$1" "$work/a" &
replay "$2" "$work/b" &
wait

status=0
files=0
for a in "$work"/a/*; do
    name=$(basename "$a")
    files=$((files + 1))
    if ! cmp -s "$a" "$work/b/$name"; then
        status=1
        echo "differs: $name"
        diff "$a" "$work/b/$name" | head -4 | cut -c1-200
    fi
done
n=$(ls "$tree"/assets/solutions/level_*.txt | wc -l)
if [ $status = 0 ]; then
    echo "identical: $n solutions, $files files (trace, log, output)"
fi
exit $status
