#!/usr/bin/env python3
"""vemoctl.exe under wine computes what the Linux vemoctl computes: both run
on the same settings and firmware files, in the same working folder and with
the same relative names, and their exit codes, standard output and standard
error must be equal byte for byte. Usage: same_output.py LINUX_VEMOCTL
WINDOWS_VEMOCTL WINE"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

linux_vemoctl, windows_vemoctl, wine = sys.argv[1:4]


def record(address, data, kind=0):
    body = [len(data), address >> 8, address & 0xFF, kind, *data]
    return ":" + "".join(f"{b:02X}" for b in body) + f"{-sum(body) & 0xFF:02X}\n"


END = ":00000001FF\n"

# Settings files: every axis mode, clamped and unknown values, calibrated
# axes and calibration lines the load refuses, button lines, the modes and
# controllers by value, notes on lines it skips, a load that stops, both line
# ends.
SETTINGS = {
    "default.cfg": b";\r\n; VEMO2 configuration file\r\n;\r\n"
                   b"X1 Mode=LINEAR Par1=0 Par2=0\r\nY1 Mode=LINEAR Par1=0 Par2=0\r\n"
                   b"X2 Mode=LINEAR Par1=0 Par2=0\r\nY2 Mode=LINEAR Par1=0 Par2=0\r\n"
                   b"SFX1=1\r\nSFX2=1\r\nCTRL=1\r\nFW=0\r\n",
    "modes.cfg": b"X1 Mode=DIGITAL Par1=40 Par2=0\r\nY1 Mode=SQUARE Par1=50 Par2=20\r\n"
                 b"X2 Mode=LOG Par1=3 Par2=0\r\nY2 Mode=LOG LINEAR Par1=5 Par2=3\r\n"
                 b"SFX1=3\r\nSFX2=2\r\nCTRL=2\r\nFW=1\r\n",
    "calibrated.cfg": b"X1 Mode=LOG Par1=3 Par2=0\r\n"
                      b"X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2\r\n"
                      b"Y1 Mode=SQUARE Par1=20 Par2=10\r\n"
                      b"Y1 Calibration Min=10 Centre=120 Max=250 DeadZone=0\r\n"
                      b"Y2 Mode=LINEAR Par1=10 Par2=5\r\n"
                      b"Y2 Calibration Min=0 Centre=128 Max=255 DeadZone=9\r\nFW=2\r\n",
    "calibration-refused.cfg": b"X1 Calibration Min=200 Centre=140 Max=231 DeadZone=2\n"
                               b"X2 Calibration Min=1\nY1 Calibration Min=1 Centre=300 Max=2 DeadZone=1\n",
    "clamped.cfg": b"X2 Mode=SQUARE Par1=150 Par2=40\r\nY2 Mode=DIGITAL Par1=150 Par2=-4\r\n"
                   b"X1 Mode=CUBIC Par1=9 Par2=9\r\nSFX1=4\r\nSFX2=3\r\nCTRL=7\r\nFW=5\r\n",
    "buttons.cfg": b"04 But=8\r\n15 But=0\r\n16 But=3\r\n01 But=12\r\n",
    "notes.cfg": b"; my pad\nX1 Par1=5 Par2=3 Mode=LOG LINEAR\n Y1 Mode=SQUARE Par1=1 Par2=1\n"
                 b"Y2 Mode=DIGITAL Par1=150 Par2=-4\n5 But=7\nBut=3\nSFX2=4\nCTRL=2\nFW=-1\n",
    "latin1.cfg": b"X1 Mode=LOG \xe9 Par1=3 Par2=4\r\nY1 Mode=LOG LINEAR Par1=5 Par2=3\r\nFW=1\r\n",
    "stopped.cfg": b"X1 Mode=DIGITAL Par1=40 Par2=0\r\nY1 Mode=LINEAR Par1=5\r\nCTRL=2\r\n",
    "empty.cfg": b"",
    # A name beyond ASCII and beyond the ANSI code page: on Windows it comes
    # through the wide command line and opens as UTF-8.
    "pad-é€ж.cfg": b"X1 Mode=SQUARE Par1=30 Par2=5\r\nCTRL=2\r\nFW=1\r\n",
}

# Firmware images: a plain one of many records, one whose records meet the
# parameter blocks and write CPUCS, one with a broken checksum.
plain = "".join(record(0x0000 + 16 * i, [(i * 7 + j) & 0xFF for j in range(16)]) for i in range(40))
FIRMWARE = {
    "fw.hex": (plain + record(0x0C00, list(range(5))) + END).encode(),
    "meets.hex": (record(0x0000, [2, 0, 0x10]) + record(0x1A00, [1, 2, 3]) + record(0x7F92, [0]) + END).encode(),
    "broken.hex": (record(0x0000, [1, 2, 3])[:-3] + "00\n" + END).encode(),
    "fw-ü€ж.hex": (plain + END).encode(),
}

# (the exit code the Linux vemoctl gives, the command line): a case that
# fails on both systems alike proves nothing unless it is meant to fail.
FAILS = {"stopped.cfg": 2}
CASES = []
for name in SETTINGS:
    CASES.append((FAILS.get(name, 0), ["show", name]))
    CASES.append((FAILS.get(name, 0), ["show", name, "--json"]))
CASES += [
    (2, ["show", "notes.cfg", "--strict"]),
    (2, ["show", "notes.cfg", "--strict", "--json"]),
    (2, ["show", "missing.cfg", "--json"]),
    (2, ["show", "folder", "--json"]),
]
for name in ["default.cfg", "modes.cfg", "calibrated.cfg", "clamped.cfg", "buttons.cfg", "notes.cfg"]:
    CASES.append((0, ["program", name, "--firmware-file", "fw.hex", "--dry-run", "--json"]))
CASES += [
    (0, ["program", "--firmware-file", "fw.hex", "--dry-run", "--json"]),
    (0, ["program", "modes.cfg", "--firmware-file", "fw.hex", "--dry-run"]),
    (0, ["program", "calibrated.cfg", "--firmware-file", "meets.hex", "--dry-run", "--json"]),
    (4, ["program", "modes.cfg", "--firmware-file", "broken.hex", "--dry-run", "--json"]),
    (4, ["program", "modes.cfg", "--firmware-file", "missing.hex", "--dry-run", "--json"]),
    (2, ["program", "stopped.cfg", "--firmware-file", "fw.hex", "--dry-run", "--json"]),
    (2, ["program", "notes.cfg", "--firmware-file", "fw.hex", "--dry-run", "--strict", "--json"]),
    (0, ["program", "pad-é€ж.cfg", "--firmware-file", "fw-ü€ж.hex", "--dry-run"]),
    (0, ["program", "pad-é€ж.cfg", "--firmware-file", "fw-ü€ж.hex", "--dry-run", "--json"]),
    (4, ["program", "pad-é€ж.cfg", "--firmware-file", "fw-ü€ж-missing.hex", "--json"]),
    (2, ["show", "missing-é€ж.cfg"]),
]

def run(command, folder):
    done = subprocess.run(command, cwd=folder, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def compare(case, folder):
    code, arguments = case
    linux = run([linux_vemoctl, *arguments], folder)
    windows = run([wine, windows_vemoctl, *arguments], folder)
    problems = []
    if linux[0] != code or not linux[1] + linux[2]:
        problems.append(f"{' '.join(arguments)}: Linux gives exit code {linux[0]}, expected {code}, "
                        f"and {len(linux[1] + linux[2])} bytes of output: {linux[2]!r}")
    for what, a, b in zip(("exit code", "standard output", "standard error"), linux, windows):
        if a != b:
            problems.append(f"{' '.join(arguments)}: {what} differs\n  Linux:   {a!r}\n  Windows: {b!r}")
    return problems


def main():
    folder = tempfile.mkdtemp(prefix="vemo-same-")
    try:
        for name, content in {**SETTINGS, **FIRMWARE}.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        os.mkdir(os.path.join(folder, "folder"))
        # No run may write into the folder: each sees the same files.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda case: compare(case, folder), CASES))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    problems = [problem for result in results for problem in result]
    for problem in problems:
        print(problem)
    print(f"{len(CASES)} command lines, {len(problems)} differences")
    return 1 if problems else 0


sys.exit(main())
