#!/usr/bin/env bash
# udev_on_demand.sh VEMOCTL: vemoctl does not link libudev but loads it on
# the first call to it. With an unusable library found first (an empty
# libudev.so.1 on LD_LIBRARY_PATH), a run that looks at no device still works,
# and one that needs udev fails as it does with any udev context it cannot
# have, where a linked library would have kept the program from starting.
set -uo pipefail

vemoctl=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

readelf -d "$vemoctl" | grep -q 'NEEDED.*libudev' && fail "libudev is among the libraries vemoctl needs"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
: >"$folder/libudev.so.1"

# run ARGUMENTS...: vemoctl with the unusable library; its output in $out,
# its exit code in $code.
run() {
    out=$(LD_LIBRARY_PATH=$folder XDG_RUNTIME_DIR= "$vemoctl" "$@" 2>&1 </dev/null)
    code=$?
}

run --help
[ "$code" = 0 ] || fail "--help: exit $code: $out"
grep -q '^Usage: vemoctl \[OPTIONS\] SUBCOMMAND$' <<<"$out" || fail "--help: $out"

run show --help
[ "$code" = 0 ] || fail "show --help: exit $code: $out"

run monitor --device 1-1 --timeout 0
[ "$code" = 3 ] || fail "monitor: exit $code: $out"
[ "$out" = "vemoctl: Cannot use udev: Can not access a needed shared library" ] || fail "monitor: $out"

# The same run with the system's library gets past udev: it finds no game
# controller there (7), or shows the one there is once (0).
out=$(XDG_RUNTIME_DIR= "$vemoctl" monitor --device 1-1 --timeout 0 --count 1 2>&1 </dev/null)
code=$?
[ "$code" = 7 ] || [ "$code" = 0 ] || fail "monitor with libudev: exit $code: $out"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "udev on demand: all passed"
