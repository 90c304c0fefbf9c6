#!/usr/bin/env bash
# Whole-process ratios of the command-line tool against its yardsticks, each
# pair measured in turns in one run:
#   - `vemoctl program --dry-run -q` against `objcopy -I ihex -O binary` on the
#     same firmware of 1, 4, 16 and 64 KiB (goal: at most 1.0 x at 64 KiB;
#     1.5 x below, where both runs are mostly the dynamic loader's work and
#     vemoctl loads libstdc++, libusb, libudev and libevdev, which objcopy
#     does not: that start-up is measured on its own by the --help ratio);
#   - `vemoctl --help` against vemo_shared_baseline (bench/shared_baseline.cpp),
#     a C++ program linked to the same shared libraries that prints a text
#     of the same size: vemoctl's start-up beyond what the loader and the C++
#     runtime take (goal: at most 1.3 x);
#   - the peak memory of 1 MiB of overlaid 64 KiB images (65536 records)
#     against objcopy reading the same file: the reader alone
#     (vemo_read_firmware), the dry run with -q (counts, keeps no transfer)
#     and the plain dry run (its transcript printed as the run goes, then the
#     summary), each goal at most 2 x;
#   - the peak memory of `vemoctl show` on a 16 MiB settings file (goal:
#     below 40 MiB).
# Usage: bench/vemoctl_ratios.sh path/to/vemoctl path/to/vemo_read_firmware path/to/vemo_shared_baseline [runs]
set -euo pipefail

usage="usage: $0 path/to/vemoctl path/to/vemo_read_firmware path/to/vemo_shared_baseline [runs]"
vemoctl=${1:?$usage}
reader=${2:?$usage}
baseline=${3:?$usage}
runs=${4:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# records 16-byte records from address 0 on, wrapping at 64 KiB: past 64 KiB
# each image lies over the one before.
image() {
    awk -v n="$1" 'BEGIN {
        for (r = 0; r < n; r++) {
            address = (r * 16) % 65536
            line = sprintf(":10%04X00", address)
            sum = 16 + int(address / 256) + address % 256
            for (k = 0; k < 16; k++) { b = (r * 7 + k * 13) % 256; line = line sprintf("%02X", b); sum += b }
            printf "%s%02X\r\n", line, (256 - sum % 256) % 256
        }
        print ":00000001FF\r"
    }'
}
for kib in 1 4 16 64 1024; do image $((kib * 64)) >"$work/fw$kib.hex"; done

# Both commands of each pair must work before they are timed.
for kib in 1 4 16 64 1024; do
    "$vemoctl" program --firmware-file "$work/fw$kib.hex" --dry-run -q
    objcopy -I ihex -O binary "$work/fw$kib.hex" "$work/fw$kib.bin"
done
"$vemoctl" --help >/dev/null
"$baseline" >/dev/null

# Times: the two commands in turns, the ratio of each pair, the median ratio.
python3 - "$runs" "$vemoctl" "$work" "$baseline" <<'PY'
import os, statistics, sys, time
runs, vemoctl, work, baseline = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
null = os.open(os.devnull, os.O_WRONLY)
def path(name):
    if "/" in name:
        return name
    for folder in os.environ["PATH"].split(":"):
        if os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    raise SystemExit(f"{name}: not found")
def once(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    os.waitpid(pid, 0)
    return time.perf_counter_ns() - start
def compare(name, a, b, goal):
    a[0], b[0] = path(a[0]), path(b[0])
    for _ in range(10):
        once(a); once(b)
    ta, tb, ratios = [], [], []
    for _ in range(runs):
        x, y = once(a), once(b)
        ta.append(x); tb.append(y); ratios.append(x / y)
    print(f"{name}: {statistics.median(ta) / 1e6:.2f} ms against {statistics.median(tb) / 1e6:.2f} ms, "
          f"ratio {statistics.median(ratios):.2f} x (goal {goal})")
for kib in (1, 4, 16, 64):
    hexfile = f"{work}/fw{kib}.hex"
    compare(f"program --dry-run -q, {kib} KiB vs objcopy",
            [vemoctl, "program", "--firmware-file", hexfile, "--dry-run", "-q"],
            ["objcopy", "-I", "ihex", "-O", "binary", hexfile, f"{work}/fw{kib}.bin"],
            "1.0" if kib == 64 else "1.5")
compare("--help vs a C++ program on the same shared libraries", [vemoctl, "--help"], [baseline], "1.3")
PY

# Peak memory (maximum resident size, by GNU time), the median of five runs.
peak() {
    local i
    for i in 1 2 3 4 5; do
        /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
        cat "$work/peak"
    done | sort -n | sed -n 3p
}
objcopy_peak=$(peak objcopy -I ihex -O binary "$work/fw1024.hex" "$work/fw1024.bin")
reader_peak=$(peak "$reader" "$work/fw1024.hex")
quiet_peak=$(peak "$vemoctl" program --firmware-file "$work/fw1024.hex" --dry-run -q)
plain_peak=$(peak "$vemoctl" program --firmware-file "$work/fw1024.hex" --dry-run)
awk -v r="$reader_peak" -v q="$quiet_peak" -v p="$plain_peak" -v o="$objcopy_peak" 'BEGIN {
    printf "1 MiB of overlaid images, peak: objcopy %.1f MiB\n", o / 1024
    printf "1 MiB of overlaid images, peak: reader %.1f MiB, ratio %.2f x objcopy (goal 2)\n", r / 1024, r / o
    printf "1 MiB of overlaid images, peak: program --dry-run -q %.1f MiB, ratio %.2f x objcopy (goal 2)\n", q / 1024, q / o
    printf "1 MiB of overlaid images, peak: program --dry-run %.1f MiB, ratio %.2f x objcopy (goal 2)\n", p / 1024, p / o
}'

# A settings file of 16 MiB: the saved file's lines over and over.
python3 - "$work/big.cfg" <<'PY'
import sys
block = ";\r\n; VEMO2 configuration file\r\n;\r\nX1 Mode=SQUARE Par1=40 Par2=7\r\nY1 Mode=LOG LINEAR Par1=5 Par2=3\r\n" \
        "X2 Mode=LOG Par1=5 Par2=3\r\nY2 Mode=DIGITAL Par1=5 Par2=3\r\n" + \
        "".join("%02d But=%d\r\n" % (i, 15 - i) for i in range(16)) + "SFX1=3\r\nSFX2=4\r\nCTRL=2\r\nFW=1\r\n"
open(sys.argv[1], "w", newline="").write(block * ((16 << 20) // len(block)))
PY
show_peak=$(peak "$vemoctl" show "$work/big.cfg")
awk -v p="$show_peak" 'BEGIN { printf "show of a 16 MiB settings file, peak: %.1f MiB, %.2f x the 40 MiB bound (goal below 1)\n", p / 1024, p / 1024 / 40 }'
