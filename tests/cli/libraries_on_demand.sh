#!/usr/bin/env bash
# libraries_on_demand.sh VEMOCTL: vemoctl links neither libudev nor libm but
# loads each on the first call into it. With an unusable library found first
# (an empty file of its name on LD_LIBRARY_PATH), a run that does not call it
# still works; one that needs udev fails as it does with any udev context it
# cannot have, one that computes a curve ends with the loader's message, where
# a linked library would have kept the program from starting at all.
set -uo pipefail

vemoctl=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

needed=$(readelf -d "$vemoctl" | grep NEEDED)
for library in libudev libm; do
    grep -q "\[$library\." <<<"$needed" && fail "$library is among the libraries vemoctl needs: $needed"
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/no-udev" "$folder/no-libm"
: >"$folder/no-udev/libudev.so.1"
: >"$folder/no-libm/libm.so.6"
printf 'X1 Mode=LOG Par1=5 Par2=3\r\n' >"$folder/s.cfg"

# run LIBRARIES ARGUMENTS...: vemoctl with the unusable libraries of folder
# LIBRARIES (none: the system's); its output in $out, its exit code in $code.
run() {
    local libraries=$1
    shift
    out=$(LD_LIBRARY_PATH=${libraries:+$folder/$libraries} XDG_RUNTIME_DIR= "$vemoctl" "$@" 2>&1 </dev/null)
    code=$?
}

# The runtimes of a sanitizer build (and the shared C++ runtime it takes)
# need libm themselves: there it is loaded at the start whatever vemoctl calls.
unusable=(no-udev)
if ldd "$vemoctl" | grep -q '^\s*libm\.so'; then
    echo "note: a library vemoctl needs loads libm at the start; not run without it"
else
    unusable+=(no-libm)
fi

for libraries in "${unusable[@]}"; do
    run $libraries --help
    [ "$code" = 0 ] || fail "$libraries: --help: exit $code: $out"
    grep -q '^Usage: vemoctl \[OPTIONS\] SUBCOMMAND$' <<<"$out" || fail "$libraries: --help: $out"
    run $libraries show --help
    [ "$code" = 0 ] || fail "$libraries: show --help: exit $code: $out"
done

run no-udev monitor --device 1-1 --timeout 0
[ "$code" = 3 ] || fail "monitor without libudev: exit $code: $out"
[ "$out" = "vemoctl: Cannot use udev: Can not access a needed shared library" ] || fail "monitor without libudev: $out"
# With the system's library it gets past udev: it finds no game controller
# there (7), or shows the one there is once (0).
run "" monitor --device 1-1 --timeout 0 --count 1
[ "$code" = 7 ] || [ "$code" = 0 ] || fail "monitor: exit $code: $out"

if [ "${#unusable[@]}" = 2 ]; then
    run no-libm show "$folder/s.cfg"
    [ "$code" = 127 ] || fail "show without libm: exit $code: $out"
    [ "$out" = "vemoctl: error while loading shared libraries: $folder/no-libm/libm.so.6: file too short" ] ||
        fail "show without libm: $out"
fi
run no-udev show "$folder/s.cfg"
[ "$code" = 0 ] || fail "show: exit $code: $out"
grep -q '^  X1  LOG         Par1=5  Par2=3  ' <<<"$out" || fail "show: $out"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "libraries on demand: all passed"
