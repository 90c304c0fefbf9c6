#!/usr/bin/env bash
# check_maintainer_scripts.sh POSTINST POSTRM ID...: runs the maintainer
# scripts with a stand-in udevadm that logs its arguments. They must reload
# the rules and replay "add" for exactly the devices with the IDs, on install
# and on removal only, and must not fail when udevadm fails or is missing.
set -euo pipefail

postinst=$1 postrm=$2
shift 2
ids=$#
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expected="$tmp/expected"
echo "control --reload" >"$expected"
for id in "$@"; do
    echo "trigger --action=add --subsystem-match=usb --attr-match=idVendor=${id%%:*} --attr-match=idProduct=${id##*:}" >>"$expected"
done

# A udevadm that logs and answers with $UDEVADM_STATUS.
mkdir "$tmp/bin"
cat >"$tmp/bin/udevadm" <<'STUB'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
exit "${UDEVADM_STATUS:-0}"
STUB
chmod +x "$tmp/bin/udevadm"
# A PATH without any udevadm.
mkdir "$tmp/nobin"
shell=$(command -v sh)

# run SCRIPT ARG PATH STATUS: the script's exit code; the log in $tmp/log.
run() {
    rm -f "$tmp/log"
    touch "$tmp/log"
    local code=0
    env -i PATH="$3" UDEVADM_LOG="$tmp/log" UDEVADM_STATUS="$4" "$shell" "$1" "$2" >/dev/null 2>&1 || code=$?
    echo $code
}

for case in "$postinst configure" "$postrm remove" "$postrm purge"; do
    set -- $case
    script=$1 arg=$2
    name="$(basename "$script") $arg"
    [ "$(run "$script" "$arg" "$tmp/bin" 0)" = 0 ] || fail "$name: exit code with a working udevadm"
    diff -u "$expected" "$tmp/log" >"$tmp/diff" || { fail "$name: udevadm calls differ:"; cat "$tmp/diff"; }
    [ "$(run "$script" "$arg" "$tmp/bin" 1)" = 0 ] || fail "$name: fails when udevadm fails"
    [ "$(wc -l <"$tmp/log")" -eq "$(wc -l <"$expected")" ] || fail "$name: stops at the first failing udevadm"
    [ "$(run "$script" "$arg" "$tmp/nobin" 0)" = 0 ] || fail "$name: fails without udevadm"
done
# Upgrades and failed installs leave udev alone.
for case in "$postinst abort-upgrade" "$postrm upgrade" "$postrm failed-upgrade"; do
    set -- $case
    [ "$(run "$1" "$2" "$tmp/bin" 0)" = 0 ] || fail "$(basename "$1") $2: exit code"
    [ ! -s "$tmp/log" ] || fail "$(basename "$1") $2: calls udevadm: $(cat "$tmp/log")"
done
for script in "$postinst" "$postrm"; do
    [ -x "$script" ] || fail "$script is not executable"
    head -n 1 "$script" | grep -qx '#!/bin/sh' || fail "$script does not start with #!/bin/sh"
done

[ "$failures" -eq 0 ] || exit 1
echo "maintainer scripts: $ids IDs replayed, udevadm failures and absence tolerated"
