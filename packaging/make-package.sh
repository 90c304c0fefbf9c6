#!/usr/bin/env bash
# make-package.sh SOURCE BUILD [JOBS [CMAKE-OPTION...]]: configures BUILD for
# the prefix /usr with Debian's build flags (hardening included), builds the
# programs and makes the Debian package with CPack; prints its path.
set -euo pipefail

source=$1
build=$2
jobs=${3:-$(nproc 2>/dev/null || echo 2)}
shift $(($# < 3 ? $# : 3))

if command -v dpkg-buildflags >/dev/null 2>&1 && [ ! -f "$build/CMakeCache.txt" ]; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
    export CFLAGS CXXFLAGS LDFLAGS
fi

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/vemo_*.deb
(cd "$build" && cpack -G DEB -B "$build" >/dev/null)
ls "$build"/vemo_*.deb
