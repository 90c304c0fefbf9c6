#!/usr/bin/env bash
# verify_unit.sh UNIT INSTALLED-VEMOCTL BUILT-VEMOCTL MANPATH: checks the
# autoload user unit with `systemd-analyze verify --user`, as a user's service
# manager loads an instance of it. vemoctl is not installed here, so the
# instance names the built one; everything else is the unit as generated,
# its man page reference included (MANPATH holds the built pages).
set -euo pipefail

unit=$1 installed=$2 built=$3 manpath=$4
skip=77

if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "systemd-analyze is not installed"
    exit $skip
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config" MANPATH="$manpath"

# When even a unit that cannot be wrong does not verify, systemd-analyze
# cannot run here at all.
printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$tmp/probe.service"
if ! out=$(systemd-analyze verify --user --man=no "$tmp/probe.service" 2>&1) || [ -n "$out" ]; then
    echo "systemd-analyze cannot verify units here: $out"
    exit $skip
fi

if ! grep -q "^ExecStart=$installed " "$unit"; then
    echo "$unit: ExecStart does not start $installed"
    exit 1
fi
instance="$tmp/vemo-autoload@1-1.4.service"
sed "s|^ExecStart=$installed |ExecStart=$built |" "$unit" >"$instance"
# Warnings (unknown keys, bad specifiers) are findings too.
if ! out=$(systemd-analyze verify --user "$instance" 2>&1) || [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
echo "$unit verifies"
