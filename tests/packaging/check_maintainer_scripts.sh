#!/usr/bin/env bash
# check_maintainer_scripts.sh POSTINST POSTRM ID...: runs the maintainer
# scripts with a stand-in udevadm that logs its arguments. Where udev runs
# (it answers "udevadm control --ping") they must reload the rules and replay
# "add" for exactly the devices with the IDs, on install and on removal only,
# and must not fail when udevadm fails. Where udev does not run, or udevadm is
# missing, they must do nothing more, say nothing and succeed.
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
{
    echo "control --ping"
    echo "control --reload"
    for id in "$@"; do
        echo "trigger --action=add --subsystem-match=usb --attr-match=idVendor=${id%%:*} --attr-match=idProduct=${id##*:}"
    done
} >"$expected"

# A udevadm that logs its arguments. "control --ping" answers as a udev that
# runs when UDEVADM_UDEV=running and otherwise as the real one does without
# udev (a complaint on standard error, exit code 1); every other call answers
# with $UDEVADM_STATUS, and with 1 complains as the real one does.
mkdir "$tmp/bin"
cat >"$tmp/bin/udevadm" <<'STUB'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
if [ "$*" = "control --ping" ]; then
    [ "$UDEVADM_UDEV" = running ] && exit 0
    echo "Failed to send a ping message: No such file or directory" >&2
    exit 1
fi
[ "${UDEVADM_STATUS:-0}" = 0 ] || echo "Failed to send reload request: Connection refused" >&2
exit "${UDEVADM_STATUS:-0}"
STUB
chmod +x "$tmp/bin/udevadm"
# A PATH without any udevadm.
mkdir "$tmp/nobin"
shell=$(command -v sh)

# run SCRIPT ARG PATH UDEV STATUS: the script's exit code; the udevadm calls
# in $tmp/log, what the script wrote on standard output and error in
# $tmp/out.
run() {
    rm -f "$tmp/log"
    touch "$tmp/log"
    local code=0
    env -i PATH="$3" UDEVADM_LOG="$tmp/log" UDEVADM_UDEV="$4" UDEVADM_STATUS="$5" "$shell" "$1" "$2" \
        >"$tmp/out" 2>&1 || code=$?
    echo $code
}
quiet() { [ ! -s "$tmp/out" ] || fail "$1 says: $(cat "$tmp/out")"; }

for case in "$postinst configure" "$postrm remove" "$postrm purge"; do
    read -r script arg <<<"$case"
    name="$(basename "$script") $arg"
    [ "$(run "$script" "$arg" "$tmp/bin" running 0)" = 0 ] || fail "$name: exit code with a working udevadm"
    diff -u "$expected" "$tmp/log" >"$tmp/diff" || { fail "$name: udevadm calls differ:"; cat "$tmp/diff"; }
    quiet "$name with a working udevadm"
    [ "$(run "$script" "$arg" "$tmp/bin" running 1)" = 0 ] || fail "$name: fails when udevadm fails"
    [ "$(wc -l <"$tmp/log")" -eq "$(wc -l <"$expected")" ] || fail "$name: stops at the first failing udevadm"
    # Where udev does not run: asked, and then left alone, without a word.
    [ "$(run "$script" "$arg" "$tmp/bin" stopped 0)" = 0 ] || fail "$name: fails where udev does not run"
    [ "$(cat "$tmp/log")" = "control --ping" ] ||
        fail "$name: calls udevadm where udev does not run: $(tr '\n' ';' <"$tmp/log")"
    quiet "$name where udev does not run"
    [ "$(run "$script" "$arg" "$tmp/nobin" running 0)" = 0 ] || fail "$name: fails without udevadm"
    quiet "$name without udevadm"
done
# Upgrades and failed installs leave udev alone.
for case in "$postinst abort-upgrade" "$postrm upgrade" "$postrm failed-upgrade"; do
    read -r script arg <<<"$case"
    [ "$(run "$script" "$arg" "$tmp/bin" running 0)" = 0 ] || fail "$(basename "$script") $arg: exit code"
    [ ! -s "$tmp/log" ] || fail "$(basename "$script") $arg: calls udevadm: $(cat "$tmp/log")"
    quiet "$(basename "$script") $arg"
done
for script in "$postinst" "$postrm"; do
    [ -x "$script" ] || fail "$script is not executable"
    head -n 1 "$script" | grep -qx '#!/bin/sh' || fail "$script does not start with #!/bin/sh"
done

[ "$failures" -eq 0 ] || exit 1
echo "maintainer scripts: $ids IDs replayed where udev runs, quiet where it does not, udevadm failures and absence tolerated"
