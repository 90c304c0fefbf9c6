#!/bin/sh
# run_tool.sh TOOL ARG...: runs TOOL, or reports the test skipped (77) when
# TOOL is not installed (./build.sh installs every one of them).
if ! command -v "$1" >/dev/null 2>&1; then
    echo "$1 is not installed"
    exit 77
fi
exec "$@"
