#!/usr/bin/env bash
# Rendering smoke test: draws level 1 in a real window (under a virtual display when
# there is none) and checks that the picture is not blank and no GL error was logged.
#   RenderSmokeTest.sh TINTS_BINARY WORK_DIR
# Exit 77 (skipped) when no display can be had at all.
set -euo pipefail
tints=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data"

source "$(dirname "$0")/VirtualDisplay.sh"

printf '0.5 down\n1.6 up\n2.2 down\n' >"$work/finger.txt"
status=0
"${run[@]}" "$tints" --level 1 --data-dir "$work/data" --input "$work/finger.txt" --no-ads \
    --log "$work/log.txt" --screenshot "$work/shot.png" --at 3 >"$work/out.txt" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
    echo "tints exited with $status:"
    cat "$work/out.txt"
    exit 1
fi
if grep -q "GL error" "$work/log.txt" "$work/out.txt"; then
    echo "GL errors were logged:"
    grep "GL error" "$work/log.txt" "$work/out.txt"
    exit 1
fi

python3 - "$work/shot.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
pos, idat, w = 8, b"", 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        assert (depth, ctype) == (8, 6), "expected 8-bit RGBA"
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
stride = w * 4 + 1
colours = set()
for y in range(0, h, 4):
    row = raw[y * stride + 1:(y + 1) * stride]
    for x in range(0, w, 4):
        colours.add(row[x * 4:x * 4 + 3])
print(f"{w}x{h}, {len(colours)} distinct colours in a 1/16 sample")
if w < 100 or h < 100 or len(colours) < 64:
    sys.exit("the picture is blank or nearly so")
PY
