# Sourced by the tests that draw in a real window: sets `run` to the command that gives
# them a display (a virtual one under xvfb-run, or none needed when there is a display),
# and the environment that makes their pictures the same on every machine. Exits 77
# (skipped) when no display can be had at all.
run=()
if command -v xvfb-run >/dev/null 2>&1; then
    run=(xvfb-run -a -s "-screen 0 1280x1024x24")
elif [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "skipped: no display and no xvfb-run (install xvfb: scripts/deps.sh)"
    exit 77
fi

# The system GL driver keeps allocations for the life of the process; the leak checker
# of a sanitizer build would count those as ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
# Software GL: the same picture on every machine, with or without a GPU.
export LIBGL_ALWAYS_SOFTWARE=1
