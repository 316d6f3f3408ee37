#!/usr/bin/env python3
"""Crash safety of the saves under SIGKILL.

Plays level 2 from a level-1 save and kills the game at a random moment, most trials
within a few milliseconds of the level-end save (found by watching the save files in a
calibration run); then the next start must find either the old progress or the new,
never a mix (new coins with the old level) and never nothing.

    scripts/kill-trials.py [TRIALS] [BUILD_DIR]      (default 100 trials, build)
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRIALS = int(sys.argv[1]) if len(sys.argv) > 1 else 100
BUILD = sys.argv[2] if len(sys.argv) > 2 else "build"
TINTS = os.path.join(ROOT, BUILD, "tints") if not os.path.isabs(BUILD) else os.path.join(BUILD, "tints")
SOLUTIONS = os.path.join(ROOT, "assets", "solutions")
PLAY2 = ["--headless", "--no-ads", "--level", "2", "--input", os.path.join(SOLUTIONS, "level_02.txt"),
         "--seconds", "24"]


def state(data_dir, work):
    """(level, coins) as the next start sees them, from its first trace line."""
    trace = os.path.join(work, "trace.jsonl")
    subprocess.run([TINTS, "--headless", "--no-ads", "--data-dir", data_dir, "--seconds", "0.04",
                    "--trace", trace], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with open(trace) as f:
            frame = json.loads(f.readline())
        return (frame["Level"], frame["CoinsTotal"])
    except (OSError, ValueError, KeyError):
        return None


def save_files(data_dir):
    """What the save files look like now: names with sizes and change times."""
    out = []
    try:
        for name in sorted(os.listdir(data_dir)):
            if name.startswith("preferences"):
                st = os.stat(os.path.join(data_dir, name))
                out.append((name, st.st_size, st.st_mtime_ns))
    except OSError:
        pass
    return out


def main():
    if not os.access(TINTS, os.X_OK):
        print(f"kill-trials: {TINTS} is not built", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="tints-kill-")
    try:
        old_dir = os.path.join(work, "old")
        subprocess.run([TINTS, "--headless", "--no-ads", "--level", "1", "--input",
                        os.path.join(SOLUTIONS, "level_01.txt"), "--seconds", "25", "--data-dir", old_dir],
                       check=True, stdout=subprocess.DEVNULL)
        old = state(old_dir, work)

        # Calibration: when, after the start, do the save files change?
        new_dir = os.path.join(work, "new")
        shutil.copytree(old_dir, new_dir)
        before = save_files(new_dir)
        start = time.monotonic()
        proc = subprocess.Popen([TINTS, *PLAY2, "--data-dir", new_dir], stdout=subprocess.DEVNULL)
        first = last = None
        seen = before
        while proc.poll() is None:
            now = save_files(new_dir)
            if now != seen:
                t = time.monotonic() - start
                first = t if first is None else first
                last = t
                seen = now
            time.sleep(0.0002)
        full = time.monotonic() - start
        new = state(new_dir, work)
        if new == old or first is None:
            print(f"kill-trials: level 2 saved nothing ({old})", file=sys.stderr)
            return 1
        print(f"kill-trials: old {old}, new {new}; the save happens {first * 1000:.1f} to "
              f"{last * 1000:.1f} ms into a {full * 1000:.0f} ms run")

        rng = random.Random(int(os.environ.get("KILL_SEED", "1")))
        counts = {"old": 0, "new": 0, "neither": 0}
        for trial in range(1, TRIALS + 1):
            data_dir = os.path.join(work, f"t{trial}")
            shutil.copytree(old_dir, data_dir)
            # Four trials in five land around the save, the rest anywhere in the run.
            if rng.random() < 0.8:
                delay = rng.uniform(max(0.0, first - 0.01), last + 0.01)
            else:
                delay = rng.uniform(0, full)
            proc = subprocess.Popen([TINTS, *PLAY2, "--data-dir", data_dir], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            time.sleep(delay)
            try:
                proc.send_signal(signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
            got = state(data_dir, work)
            if got == old:
                counts["old"] += 1
            elif got == new:
                counts["new"] += 1
            else:
                counts["neither"] += 1
                print(f"kill-trials: trial {trial} (killed at {delay * 1000:.1f} ms) found {got}; files: "
                      f"{sorted(os.listdir(data_dir))}", file=sys.stderr)
            shutil.rmtree(data_dir)
        print(f"kill-trials: {TRIALS} trials: {counts['old']} old, {counts['new']} new, "
              f"{counts['neither']} neither")
        print(f"{counts['old'] + counts['new']} passed, {counts['neither']} failed")
        return 0 if counts["neither"] == 0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
