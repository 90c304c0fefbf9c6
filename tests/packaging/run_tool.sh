#!/bin/sh
# run_tool.sh TOOL ARG...: runs TOOL, or reports the test skipped (77) when
# TOOL is not installed (./build.sh installs every one of them). The tool's
# temporary files (lintian leaves some) go into a folder of its own, removed
# afterwards.
if ! command -v "$1" >/dev/null 2>&1; then
    echo "$1 is not installed"
    exit 77
fi
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
TMPDIR=$tmp "$@"
