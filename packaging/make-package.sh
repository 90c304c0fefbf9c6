#!/usr/bin/env bash
# make-package.sh SOURCE BUILD [JOBS [CMAKE-OPTION...]]: configures BUILD for
# the prefix /usr with Debian's build flags (hardening included), builds the
# programs and makes the Debian package with CPack; prints its path.
#
# The package is the same byte for byte whoever builds it where, under any
# umask: every time in it is SOURCE_DATE_EPOCH (by default the time of the
# newest entry of packaging/debian/changelog), the source and build folders
# are mapped to "." in what the compiler writes (debug information, and so
# the build ID, and __FILE__), and its folders are 0755, its files 0644 or
# 0755.
set -euo pipefail

source=$(cd "$1" && pwd)
mkdir -p "$2"
build=$(cd "$2" && pwd)
jobs=${3:-$(nproc 2>/dev/null || echo 2)}
shift $(($# < 3 ? $# : 3))

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    changelog=$source/packaging/debian/changelog
    if command -v dpkg-parsechangelog >/dev/null 2>&1; then
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -STimestamp)
    else
        # The trailer line of the newest entry: " -- NAME <MAIL>  DATE".
        SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n 1)" +%s)
    fi
fi
# scdoc dates the man pages by it, rcc the files in the Qt resources, CPack
# the package's files, its members and the archives.
export SOURCE_DATE_EPOCH

flags=()
if command -v dpkg-buildflags >/dev/null 2>&1; then
    # Debian's defaults with every hardening feature (PIE, stack protector,
    # _FORTIFY_SOURCE=2, format checks, RELRO, immediate binding), stack clash
    # protection and the processor's branch protection on top, and the
    # folder of the sources mapped to "." (dpkg-buildflags maps the current
    # folder); the build folder likewise, for one outside the sources.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    extra="-fstack-clash-protection"
    case $(dpkg --print-architecture 2>/dev/null || true) in
    amd64 | i386) extra="$extra -fcf-protection" ;;
    arm64) extra="$extra -mbranch-protection=standard" ;;
    esac
    extra="$extra -ffile-prefix-map=$build=."
    export DEB_CFLAGS_MAINT_APPEND=$extra DEB_CXXFLAGS_MAINT_APPEND=$extra
    cflags="$(cd "$source" && dpkg-buildflags --get CFLAGS) $(cd "$source" && dpkg-buildflags --get CPPFLAGS)"
    cxxflags="$(cd "$source" && dpkg-buildflags --get CXXFLAGS) $(cd "$source" && dpkg-buildflags --get CPPFLAGS)"
    ldflags=$(cd "$source" && dpkg-buildflags --get LDFLAGS)
    # Given on every run, so that a build folder made before takes them too.
    flags=(-DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
        -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags")
fi

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF "${flags[@]}" "$@" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/vemo_*.deb
# CPack gives the members of the package the modes its files have on disk.
(umask 022 && cd "$build" && cpack -G DEB -B "$build" >/dev/null)
ls "$build"/vemo_*.deb
