#!/usr/bin/env python3
"""Runs the real vemoctl monitor on the recorded adapter of tests/input/replay,
replayed by umockdev-run: its device tree (the adapter's controller at 1-2.3,
another at 1-4), its answers to libevdev's queries and a stream of frames.
Usage: monitor_replay.py VEMOCTL REPLAY_FOLDER"""
import json
import os
import subprocess
import sys
import tempfile

vemoctl, replay = sys.argv[1], sys.argv[2]
failures = []

# The recorded state, then the complete frames of pad.events in order: as
# (X, Y, Z, RZ) raw values and pressed buttons.
STATES = [
    ((128, 128, 0, 0), [2]),
    ((0, 255, 0, 0), [2]),
    ((0, 255, 0, 0), [1, 2]),
    ((200, 100, 0, 0), [1, 2]),
    ((200, 100, -32768, 32767), [2, 16]),
]


def value(raw, low, high):
    return int((raw - low) * 255 / (high - low) + 0.5)


def document(state):
    (x, y, z, rz), buttons = state
    axes = {}
    for name, code, raw, low, high in [("X1", "ABS_X", x, 0, 255), ("Y1", "ABS_Y", y, 0, 255),
                                       ("X2", "ABS_Z", z, -32768, 32767), ("Y2", "ABS_RZ", rz, -32768, 32767)]:
        axes[name] = {"code": code, "raw": raw, "value": value(raw, low, high)}
    return {"port": "1-2.3", "node": "/dev/input/event5", "name": "VEMO Adapter", "axes": axes,
            "buttons": buttons, "keys": []}


def monitor(arguments, runtime=""):
    command = ["umockdev-run", "-d", os.path.join(replay, "pad.umockdev"),
               "-i", "/dev/input/event5=" + os.path.join(replay, "pad.ioctl"),
               "-e", "/dev/input/event5=" + os.path.join(replay, "pad.events"), "--",
               "env", "XDG_RUNTIME_DIR=" + runtime, vemoctl, "monitor", *arguments]
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        failures.append(f"{arguments}: still running after 30 s")
        return None


# Every frame, in order, each line one object, however many frames came in
# one read; never a half frame.
done = monitor(["--device", "1-2.3", "--json", "--count", "5"])
if done:
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    expected = [document(state) for state in STATES]
    if done.returncode != 0 or lines != expected:
        failures.append(f"--json: exit code {done.returncode}, lines {lines!r}: {done.stderr}")

# Text, the first state alone; the adapter by the port the last run recorded.
with tempfile.TemporaryDirectory() as runtime:
    os.mkdir(os.path.join(runtime, "vemo"), 0o700)
    with open(os.path.join(runtime, "vemo", "adapter-port"), "w") as f:
        f.write("1-2.3\n")
    done = monitor(["--count", "1"], runtime)
    if done and (done.returncode != 0 or
                 done.stdout != "X1 128  Y1 128  X2 128 (raw 0)  Y2 128 (raw 0)  buttons 2\n"):
        failures.append(f"recorded port: exit code {done.returncode}, {done.stdout!r}: {done.stderr}")

# No record and controllers at two ports: none is the adapter's.
done = monitor(["--timeout", "0.2"])
if done and (done.returncode != 7 or done.stdout != "" or
             "2 game controllers at 2 ports are present and no run has recorded which is the adapter's"
             not in done.stderr):
    failures.append(f"no record: exit code {done.returncode}, {done.stdout!r}, {done.stderr!r}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
