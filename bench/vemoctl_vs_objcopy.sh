#!/usr/bin/env bash
# Whole-process timing of `vemoctl program --dry-run` with a 64 KiB firmware
# (4096 data records of 16 bytes, made here) against `objcopy -I ihex -O
# binary` on the same file. The goal: vemoctl takes at most 1.0 x objcopy's
# time. Usage: bench/vemoctl_vs_objcopy.sh path/to/vemoctl [runs]
set -euo pipefail

vemoctl=${1:?usage: $0 path/to/vemoctl [runs]}
runs=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 4096 records at 0x0000, 0x0010, ... 0xFFF0, then the end record.
awk 'BEGIN {
    for (r = 0; r < 4096; r++) {
        address = r * 16
        line = sprintf(":10%04X00", address)
        sum = 16 + int(address / 256) + address % 256
        for (k = 0; k < 16; k++) {
            b = (r * 7 + k * 13) % 256
            line = line sprintf("%02X", b)
            sum += b
        }
        printf "%s%02X\n", line, (256 - sum % 256) % 256
    }
    print ":00000001FF"
}' >"$work/vemo2.hex"

dry_run=("$vemoctl" program --firmware-file "$work/vemo2.hex" --dry-run)
objcopy_run=(objcopy -I ihex -O binary "$work/vemo2.hex" "$work/vemo2.bin")

# Both must work before they are timed.
"${dry_run[@]}" >"$work/transcript.txt" 2>/dev/null
"${objcopy_run[@]}"
echo "transcript: $(wc -l <"$work/transcript.txt") lines, $(wc -c <"$work/transcript.txt") bytes"

# The verdict: both commands in turns, so that a change in the machine's load
# hits both alike; the median time of each, and their ratio.
python3 - "$runs" "$work" "${dry_run[@]}" -- "${objcopy_run[@]}" <<'PY'
import os, statistics, sys, time
runs, work = int(sys.argv[1]), sys.argv[2]
rest = sys.argv[3:]
split = rest.index("--")
commands = {"vemoctl program --dry-run": rest[:split], "objcopy -I ihex -O binary": rest[split + 1:]}
null = os.open(os.devnull, os.O_WRONLY)
def once(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0] if "/" in argv[0] else "/usr/bin/" + argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    os.waitpid(pid, 0)
    return time.perf_counter_ns() - start
times = {name: [] for name in commands}
for _ in range(20):
    for argv in commands.values():
        once(argv)
for _ in range(runs):
    for name, argv in commands.items():
        times[name].append(once(argv))
medians = {name: statistics.median(t) / 1e6 for name, t in times.items()}
reference = medians["objcopy -I ihex -O binary"]
for name, median in medians.items():
    print(f"{name}: median {median:.2f} ms over {runs} runs in turns ({median / reference:.2f} x objcopy)")
PY

# The spread of each, by hyperfine when it is there.
if command -v hyperfine >/dev/null; then
    hyperfine --warmup 20 --runs "$runs" -N --export-json "$work/times.json" \
        -n "vemoctl program --dry-run" "${dry_run[*]}" \
        -n "vemoctl program --dry-run --quiet" "${dry_run[*]} --quiet" \
        -n "objcopy -I ihex -O binary" "${objcopy_run[*]}" >&2
    python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ref = results["objcopy -I ihex -O binary"]
for name, mean in results.items():
    print(f"{name}: {mean * 1000:.2f} ms ({mean / ref:.2f} x objcopy)")
PY
else
    # A plain loop: the mean wall time of one run, in microseconds.
    mean_us() {
        local start end
        start=$(date +%s%N)
        for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
        end=$(date +%s%N)
        echo $(((end - start) / runs / 1000))
    }
    v=$(mean_us "${dry_run[@]}")
    o=$(mean_us "${objcopy_run[@]}")
    echo "vemoctl program --dry-run: $v us per run"
    echo "objcopy -I ihex -O binary: $o us per run"
    awk -v v="$v" -v o="$o" 'BEGIN { printf "ratio: %.2f x objcopy\n", v / o }'
fi
