#!/usr/bin/env bash
# Frame times in the window on software GL (llvmpipe stands in for a weak phone GPU):
# level 30 played by its stored solution at 540 x 960 on a virtual display, through
# its end screen (so the save at the level's end is in it), with --frame-log.
#
#   scripts/frame-bench.sh [-r REPEATS] [BUILD_DIR ...]   (default: -r 3 build)
#
# Several build folders are measured in turns (A B A B ...), so a busy machine slows
# them alike; each line of the table pools the repeats, and the spread line gives the
# lowest and highest median and P99 of single runs. Figures count every frame but the
# first one (which pays for setting up the window). Peak RSS is the game's own
# (wait4), not the virtual display's.
#
# Every run starts cold: Mesa's on-disk shader cache is off, so each run compiles
# its shaders as a player's first run on a new device does (set FRAME_BENCH_CACHE=1
# to keep the cache, as later runs on the same machine have it).
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=3
if [[ ${1:-} == -r ]]; then
    repeats=$2
    shift 2
fi
builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=(build)
for b in "${builds[@]}"; do
    [[ -x $b/tints ]] || { echo "frame-bench: $b/tints is missing (make build BUILD_DIR=$b)" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "frame-bench: xvfb-run is missing (scripts/deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1
[[ ${FRAME_BENCH_CACHE:-0} == 1 ]] || export MESA_SHADER_CACHE_DISABLE=true
export FRAME_BENCH_WORK=$work FRAME_BENCH_REPEATS=$repeats

xvfb-run -a -s "-screen 0 1280x1024x24" python3 - "${builds[@]}" <<'PY'
import os, statistics, subprocess, sys

work = os.environ["FRAME_BENCH_WORK"]
repeats = int(os.environ["FRAME_BENCH_REPEATS"])
builds = sys.argv[1:]
solution = "assets/solutions/level_30.txt"
# The level takes about 27 s; the rest is the end screen with its save.
seconds = "31"
threads = [("default", None), ("LP_NUM_THREADS=2", "2")]

# A build with the consent dialog shows it over a first run (no answers saved yet)
# and the level waits behind it: give the answers, as a returning player has them.
consents = {}
def consent_args(build):
    if build not in consents:
        usage = subprocess.run([os.path.join(build, "tints"), "--help"], capture_output=True, text=True)
        consents[build] = ["--consent=ads=1,analytics=1"] if "--consent" in usage.stdout + usage.stderr else []
    return consents[build]

def run(build, lp, tag):
    log = os.path.join(work, tag + ".log")
    data = os.path.join(work, tag + ".data")
    env = dict(os.environ)
    env.pop("LP_NUM_THREADS", None)
    if lp:
        env["LP_NUM_THREADS"] = lp
    args = [os.path.join(build, "tints"), "--level", "30", "--input", solution, "--no-ads", "--data-dir", data,
            "--seconds", seconds, "--frame-log", log] + consent_args(build)
    with open(os.path.join(work, tag + ".out"), "w") as out:
        p = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"frame-bench: {' '.join(args)} failed; see {tag}.out:\n" + open(out.name).read())
    # Frames of a level that was not played (a dialog in the way) measure nothing.
    prefs = os.path.join(data, "preferences.txt")
    if not os.path.exists(prefs) or "Tints_Level=31" not in open(prefs).read():
        sys.exit(f"frame-bench: {' '.join(args)} did not finish level 30 (no Tints_Level=31 in {prefs})")
    frames = []
    warm = 0.0
    warm_end = 1
    for line in open(log):
        if line.startswith("# warm-up"):
            warm = float(line.split(":")[1].split()[0])
            # Noted while its last frame runs: that frame's line comes next.
            warm_end = len(frames) + 1
        if line.startswith("#"):
            continue
        f = line.split()
        # Builds before the dynamic resolution's columns log no scale: None; before the
        # stalled draws' column, no stalls.
        scale = (float(f[5]), int(f[6])) if len(f) >= 7 else (None, None)
        stalled = (int(f[7]),) if len(f) >= 8 else (None,)
        # Before the stage columns: None.
        stages = ((float(f[8]), float(f[9]), float(f[10])),) if len(f) >= 11 else (None,)
        frames.append((float(f[0]), float(f[1]), int(f[2]), int(f[3]), int(f[4])) + scale + stalled + stages)
    # Frame numbers in the table count from 1 at the first frame, which is left out.
    played = [(i + 2, f[7]) for i, f in enumerate(frames[1:]) if i + 1 >= warm_end and f[7]]
    return frames[1:], usage.ru_maxrss / 1024.0, frames[0][0], (warm, warm_end - 1, played)

def pct(xs, q):
    s = sorted(xs)
    return s[min(len(s) - 1, int(round(q * (len(s) - 1))))]

results = {}
starts = {}
for r in range(repeats):
    for name, lp in threads:
        for b in builds:
            tag = f"{os.path.basename(os.path.normpath(b))}-{name}-{r}".replace("=", "")
            frames, rss, first, warm = run(b, lp, tag)
            results.setdefault((b, name), []).append((frames, rss))
            starts.setdefault((b, name), []).append((first, warm))
            print(f"frame-bench: run {r + 1}/{repeats} {b} {name}: median {statistics.median(f[0] for f in frames):.1f} ms",
                  file=sys.stderr, flush=True)

print(f"level 30, 540x960, llvmpipe, {repeats} run(s) each; ms of frame work (loop top to swap return)")
print(f"{'build':<22} {'threads':<17} {'median':>7} {'P90':>7} {'P99':>7} {'max':>7} {'>50ms':>6} "
      f"{'swap':>6} {'draws':>6} {'tris':>7} {'upl/f':>7} {'RSS MB':>7}")
for (b, name), runs in results.items():
    work_ms = [f[0] for frames, _ in runs for f in frames]
    over = [sum(1 for f in frames if f[0] > 50) for frames, _ in runs]
    swap = statistics.median(f[1] for frames, _ in runs for f in frames)
    draws = statistics.median(f[2] for frames, _ in runs for f in frames)
    tris = statistics.median(f[3] for frames, _ in runs for f in frames)
    # Per frame, like the other columns.
    uploads = sum(f[4] for frames, _ in runs for f in frames) / sum(len(frames) for frames, _ in runs)
    rss = max(r for _, r in runs)
    print(f"{b:<22} {name:<17} {statistics.median(work_ms):7.1f} {pct(work_ms, 0.9):7.1f} {pct(work_ms, 0.99):7.1f} "
          f"{max(work_ms):7.1f} {'/'.join(map(str, over)):>6} {swap:6.1f} {draws:6.0f} {tris:7.0f} {uploads:7.2f} "
          f"{rss:7.1f}")
    meds = [statistics.median(f[0] for f in frames) for frames, _ in runs]
    p99s = [pct([f[0] for f in frames], 0.99) for frames, _ in runs]
    worst = [max(frames, key=lambda f: f[0]) for frames, _ in runs]
    print(f"{'':<22} {'  spread':<17} median {min(meds):.1f}-{max(meds):.1f}, P99 {min(p99s):.1f}-{max(p99s):.1f}, "
          f"worst frame per run: frame " + ", ".join(str(frames.index(w) + 2) for (frames, _), w in zip(runs, worst)))
    print(f"{'':<22} {'  start':<17} first frame " + ", ".join(f"{f:.0f}" for f, _ in starts[(b, name)]) +
          " ms; warm-up after it " + ", ".join(f"{w[0]:.0f} ms in {w[1]} frame(s)" for _, w in starts[(b, name)]))
    if any(f[7] is not None for frames, _ in runs for f in frames):
        print(f"{'':<22} {'  stalls':<17} frames after the warm-up with a draw that took a driver compile: " +
              "; ".join(", ".join(f"{n} ({s})" for n, s in w[2]) or "none" for _, w in starts[(b, name)]))
    staged = [f for frames, _ in runs for f in frames if f[8] is not None]
    if staged:
        # Medians of each stage, and what is left of the work: events, game logic, warm-up.
        med = lambda xs: statistics.median(list(xs))
        scene, out, ui = (med(f[8][i] for f in staged) for i in range(3))
        rest = med(f[0] - f[1] - sum(f[8]) for f in staged)
        print(f"{'':<22} {'  stages':<17} scene draws {scene:.1f}, out of the image (waits for the scene) {out:.1f}, "
              f"UI {ui:.1f}, swap {med(f[1] for f in staged):.1f}, the rest {rest:.1f} ms (medians)")
    scaled = [f for frames, _ in runs for f in frames if f[5] is not None]
    if scaled:
        full = sum(1 for f in scaled if f[5] >= 1) / len(scaled)
        smooth = sum(1 for f in scaled if f[6]) / len(scaled)
        print(f"{'':<22} {'  picture':<17} scene scale median {statistics.median(f[5] for f in scaled):.2f}, "
              f"lowest {min(f[5] for f in scaled):.2f}; full size {100 * full:.0f}% of frames, smoothed {100 * smooth:.0f}%")
PY
