#!/usr/bin/env bash
# unit_exposure.sh UNIT LIMIT: rates the autoload user unit with
# `systemd-analyze security --user --offline=yes`, as an instance the user's
# service manager would run, and fails when its overall exposure is above
# LIMIT (such as 4.0). Prints the figure and, on failure, what counts
# against it.
set -euo pipefail

unit=$1 limit=$2
skip=77

if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "systemd-analyze is not installed"
    exit $skip
fi
if ! systemd-analyze security --help 2>/dev/null | grep -q -- '--offline'; then
    echo "this systemd-analyze cannot rate unit files offline"
    exit $skip
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config"

instance="$tmp/vemo-autoload@1-1.4.service"
cp "$unit" "$instance"
if ! out=$(cd "$tmp" && systemd-analyze security --user --offline=yes --no-pager "$instance" 2>&1); then
    echo "$out"
    exit 1
fi
figure=$(sed -n 's/^.*Overall exposure level for [^:]*: \([0-9][0-9.]*\).*$/\1/p' <<<"$out")
if [ -z "$figure" ]; then
    echo "no overall exposure level in:"
    echo "$out"
    exit 1
fi
echo "$unit: exposure $figure (at most $limit)"
if ! awk -v figure="$figure" -v limit="$limit" 'BEGIN { exit !(figure + 0 <= limit + 0) }'; then
    grep '✗' <<<"$out" || echo "$out"
    exit 1
fi
