#!/usr/bin/env bash
# Launch to first frame of the main window against a plain Qt Widgets window
# of the same size, both from vemo_first_frame of the same build, started in
# turns: the time from the start of the process to its first frame on the
# screen, and the peak memory at that frame. Offscreen, then on X (xcb) under
# Xvfb when xvfb-run is there. The goals: at most 1.3 x the plain window's
# time, at most 6 MiB more memory.
# Usage: bench/first_frame.sh path/to/vemo_first_frame [runs]
set -euo pipefail

tool=${1:?usage: $0 path/to/vemo_first_frame [runs]}
runs=${2:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
# An empty home: no settings file of the user's is loaded at start.
mkdir "$work/home"

compare() {
    XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        python3 - "$tool" "$runs" "$1" <<'PY'
import os, statistics, subprocess, sys, time
tool, runs, screen = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def once(kind):
    start = time.monotonic_ns()
    out = subprocess.run([tool, kind], capture_output=True, text=True, check=True).stdout.split()
    return (int(out[0]) - start) / 1e6, int(out[1]) / 1024
for _ in range(3):
    once("vemo"); once("minimal")
ratios, times, peaks = [], {"vemo": [], "minimal": []}, {"vemo": [], "minimal": []}
for _ in range(runs):
    pair = {}
    for kind in ("vemo", "minimal"):
        ms, mib = once(kind)
        times[kind].append(ms)
        peaks[kind].append(mib)
        pair[kind] = ms
    ratios.append(pair["vemo"] / pair["minimal"])
t = {k: statistics.median(v) for k, v in times.items()}
p = {k: statistics.median(v) for k, v in peaks.items()}
print(f"first frame ({screen}): main window {t['vemo']:.1f} ms, {p['vemo']:.1f} MiB; "
      f"plain window {t['minimal']:.1f} ms, {p['minimal']:.1f} MiB; "
      f"ratio {statistics.median(ratios):.2f} x (goal 1.3), memory +{p['vemo'] - p['minimal']:.1f} MiB (goal 6)")
PY
}

QT_QPA_PLATFORM=offscreen compare offscreen
if command -v xvfb-run >/dev/null; then
    # One server for both, so that neither pays for its start.
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$(declare -f compare); work=$work tool=$tool runs=$runs compare xcb"
else
    echo "first frame (xcb): skipped, xvfb-run is not installed"
fi
