#!/usr/bin/env bash
# Every C and C++ source of the tree is formatted as .clang-format says; with
# --fix, formats them so (clang-format -i).
# Usage: check_format.sh [--fix] SOURCE_DIR [CLANG_FORMAT]
set -euo pipefail
fix=no
if [ "${1:-}" = --fix ]; then
    fix=yes
    shift
fi
top=$1
tool=${2:-clang-format}
cd "$top"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests bench tools -name '*.c' -o -name '*.cpp' -o -name '*.h' | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check_format.sh: no sources found under $top" >&2
    exit 1
fi
if [ $fix = yes ]; then
    "$tool" -i --style=file "${files[@]}"
else
    "$tool" --dry-run --Werror --style=file "${files[@]}"
fi
echo "check_format.sh: ${#files[@]} files formatted as .clang-format says"
