#!/usr/bin/env bash
# Thin wrapper over CMake: installs the Debian packages the verb needs, then
# configures, builds and runs.
# Usage: ./build.sh run|test|test-sanitize|bench|fuzz|screenshots|package|format|windows|test-windows
set -euo pipefail

cd "$(dirname "$0")"
top=$(pwd)

# Building and running the programs: the compilers and build tools, the
# libraries, the man pages' scdoc, the Qt platform plugins and the fonts the
# windows are laid out for. udev and systemd as well: their pkg-config files
# name the folders of the udev rule and of the user unit
# (cmake/InstallDirs.cmake), so that build/ names the same folders whichever
# verb configured it first, and the rule is what gives the seat user the
# adapter.
build_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libfontconfig-dev fonts-liberation
    libusb-1.0-0-dev libudev-dev libevdev-dev
    libcli11-dev scdoc
    udev systemd
)
# What a tree configured with the tests (and the benchmarks, as a plain
# `cmake -S . -B build` has them) needs to configure and build: GoogleTest,
# Google Benchmark, umockdev's library and preload library, Python for the
# command-line tool's JSON test.
test_tree_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    umockdev libumockdev-dev
    python3
)
# The tools the tests run: SDCC and ucsim (the simulated 8051), clang-format
# (source_format), the validators of the installed files and of the package
# (appstreamcli, desktop-file-validate, systemd-analyze, shellcheck, lintian,
# hardening-check), the shells whose completions are loaded, and what CPack
# needs for the package (dpkg-shlibdeps, dpkg-buildflags, file).
test_tool_packages=(
    sdcc sdcc-ucsim
    clang-format
    appstream desktop-file-utils shellcheck lintian devscripts
    zsh fish bash-completion
    dpkg-dev file
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing PACKAGE...: installs those of the packages that are not
# installed yet.
install_missing() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "build.sh: installing ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

jobs=$(nproc 2>/dev/null || echo 2)

# The Windows build: Debian's mingw-w64 (the posix thread model), the tools
# the libusb source is built with, zip for the archive, scdoc for the man
# page's text; for the tests wine, GoogleTest's sources and Python.
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    cmake ninja-build pkg-config make dpkg-dev libcli11-dev libusb-1.0-0-dev scdoc zip
)
windows_test_packages=(googletest wine64 wine python3)
# The Linux vemoctl that the tests compare vemoctl.exe with: the build tools,
# the libraries and the folders of the udev rule and the unit
# (cmake/InstallDirs.cmake), no window toolkit.
linux_cli_packages=(
    build-essential cmake ninja-build pkg-config
    libusb-1.0-0-dev libudev-dev libevdev-dev libcli11-dev scdoc
    udev systemd
)

# windows_prefix: the Windows build of libusb-1.0 and CLI11's headers, in a
# cache folder that later builds reuse. libusb is built from Debian's own
# source package of the libusb the build machine has: its deb-src entries are
# derived from the machine's own apt sources into a private apt state, and
# apt-get source checks what it fetches: the Release file's signature against
# the keyring the entry names, the .dsc's and its files' hashes against it.
windows_cache=${XDG_CACHE_HOME:-$HOME/.cache}/vemo-windows
windows_prefix=$windows_cache/prefix
make_windows_prefix() {
    local version
    version=$(dpkg-query -W -f='${source:Version}' libusb-1.0-0-dev)
    if [ -f "$windows_prefix/.libusb-$version" ]; then
        return
    fi
    local apt=$windows_cache/apt src=$windows_cache/src
    rm -rf "$apt" "$src" "$windows_prefix"
    mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial" "$src"
    local f n=0
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources/$n.sources"
        n=$((n + 1))
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >"$apt/sources/$n.list"
        n=$((n + 1))
    done
    local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1)
    apt-get "${options[@]}" -qq update
    (cd "$src" && apt-get "${options[@]}" -qq source "libusb-1.0=$version")
    local tree
    tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libusb-1.0-*' | head -n 1)
    (cd "$tree" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$windows_prefix" --disable-static \
        --enable-shared CC=x86_64-w64-mingw32-gcc-posix && make -s -j "$jobs" && make -s install)
    # CLI11 is headers only: the build machine's, with a pkg-config file of
    # the prefix's own, so that no folder of the build machine's is searched.
    mkdir -p "$windows_prefix/include" "$windows_prefix/lib/pkgconfig"
    cp -r /usr/include/CLI "$windows_prefix/include/"
    sed "s|^prefix=.*|prefix=$windows_prefix|" /usr/share/pkgconfig/CLI11.pc >"$windows_prefix/lib/pkgconfig/CLI11.pc"
    touch "$windows_prefix/.libusb-$version"
}

# windows_build [cmake options...]: configures and builds build-windows/.
windows_build() {
    make_windows_prefix
    build "$top/build-windows" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
        -DVEMO_WINDOWS_PREFIX="$windows_prefix" -DVEMO_BUILD_APP=OFF -DVEMO_BUILD_BENCH=OFF "$@"
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S "$top" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
}

# build/ serves run, test and screenshots: run configures it without the
# tests and the benchmarks (it needs neither's libraries), the others with
# both. Each verb gives its choice, so the folder follows the last one and
# none builds again what is built.
run_options=(-DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF)
test_options=(-DVEMO_BUILD_TESTS=ON -DVEMO_BUILD_BENCH=ON)

# test DIR: runs every test of a configured build
run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

verb=${1:-}
case "$verb" in
run)
    install_missing "${build_packages[@]}"
    build "$top/build" "${run_options[@]}"
    exec "$top/build/src/app/vemo"
    ;;
test)
    install_missing "${build_packages[@]}" "${test_tree_packages[@]}" "${test_tool_packages[@]}"
    build "$top/build" "${test_options[@]}"
    run_tests "$top/build"
    ;;
test-sanitize)
    install_missing "${build_packages[@]}" "${test_tree_packages[@]}" "${test_tool_packages[@]}"
    build "$top/build-sanitize" -DVEMO_SANITIZE=ON -DVEMO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        run_tests "$top/build-sanitize"
    ;;
bench)
    # The core's benchmarks, then the windows' on a headless screen; any
    # arguments (--benchmark_filter=...) go to both. The scripts time whole
    # processes with Python and hyperfine, set vemoctl against objcopy
    # (binutils), take peaks with GNU time and draw on X under Xvfb.
    install_missing "${build_packages[@]}" libbenchmark-dev hyperfine binutils time python3 xvfb xauth
    build "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_APP=ON
    "$top/build-bench/bench/vemo_bench" "${@:2}"
    QT_QPA_PLATFORM=offscreen "$top/build-bench/bench/vemo_gui_bench" "${@:2}"
    # The command-line tool as a whole process against objcopy.
    "$top/bench/vemoctl_vs_objcopy.sh" "$top/build-bench/src/cli/vemoctl"
    # Its ratios against objcopy and against a C++ program on the same
    # shared libraries, and its peaks; then the main window's launch to
    # first frame against a plain Qt window.
    "$top/bench/vemoctl_ratios.sh" "$top/build-bench/src/cli/vemoctl" "$top/build-bench/bench/vemo_read_firmware" \
        "$top/build-bench/bench/vemo_shared_baseline"
    "$top/bench/first_frame.sh" "$top/build-bench/bench/vemo_first_frame"
    ;;
screenshots)
    # The README's pictures of both windows (and of the main one showing a
    # game controller live, and of the calibration dialog), drawn headless, into
    # assets/screenshots/. The live one takes an emulated controller from the
    # tests' helpers, so build/ is configured with the tests.
    install_missing "${build_packages[@]}" "${test_tree_packages[@]}"
    build "$top/build" "${test_options[@]}"
    "$top/build/tools/vemo_screenshots" "$top/assets/screenshots"
    # The window with an emulated game controller live.
    env LD_PRELOAD=libumockdev-preload.so.0 TMPDIR=/tmp \
        "$top/build/tools/vemo_live_screenshot" "$top/assets/screenshots"
    # The calibration dialog, measuring an emulated worn pad.
    env LD_PRELOAD=libumockdev-preload.so.0 TMPDIR=/tmp \
        "$top/build/tools/vemo_calibrate_screenshot" "$top/assets/screenshots"
    ;;
fuzz)
    # Every libFuzzer target for FUZZ_SECONDS (60) seconds; any finding fails.
    # Findings are written to build-fuzz/<target>-crash-*, the grown corpus
    # is kept in build-fuzz/corpus/<target>. clang with its libFuzzer, in a
    # tree configured with the tests (the fuzz targets are among them).
    install_missing "${build_packages[@]}" "${test_tree_packages[@]}" clang libclang-rt-14-dev
    dir="$top/build-fuzz"
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVEMO_FUZZ=ON -DVEMO_BUILD_APP=OFF -DVEMO_BUILD_BENCH=OFF -DVEMO_BUILD_TESTS=ON
    cmake --build "$dir" -j "$jobs" --target vemo_fuzzers
    for target in fuzz_settings fuzz_hextext fuzz_intelhex; do
        name=${target#fuzz_}
        corpus="$dir/corpus/$target"
        mkdir -p "$corpus"
        options=(-max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/$target-")
        if [ -f "$top/tests/fuzz/$name.dict" ]; then options+=(-dict="$top/tests/fuzz/$name.dict"); fi
        echo "build.sh: fuzzing $target for ${FUZZ_SECONDS:-60} s"
        "$dir/tests/fuzz/$target" "${options[@]}" "$corpus" "$top/tests/fuzz/corpus/$name"
    done
    ;;
package)
    # The Debian package, for the prefix /usr, in build-package/: Debian's
    # build flags and changelog tools (dpkg-dev), and file, by which CPack
    # finds the programs for dpkg-shlibdeps.
    install_missing "${build_packages[@]}" dpkg-dev file
    "$top/packaging/make-package.sh" "$top" "$top/build-package" "$jobs"
    ;;
format)
    # Every C and C++ file of the tree formatted as .clang-format says (the
    # files source_format checks).
    install_missing clang-format
    "$top/tests/style/check_format.sh" --fix "$top" clang-format
    ;;
windows)
    # vemoctl.exe for 64-bit Windows in build-windows/, and the archive
    # build-windows/vemoctl-<version>-windows-x86_64.zip: the program, the
    # libusb-1.0.dll it loads, the man page as text and README.txt.
    install_missing "${windows_packages[@]}"
    windows_build -DVEMO_BUILD_TESTS=OFF
    cmake --build "$top/build-windows" --target vemo_windows_zip
    ;;
test-windows)
    # The tests that need no Linux device, built for Windows and run under
    # wine, in a wine prefix of the cache folder (made on the first run).
    install_missing "${windows_packages[@]}" "${windows_test_packages[@]}"
    # The Linux vemoctl, which vemoctl.exe's output is compared with.
    install_missing "${linux_cli_packages[@]}"
    build "$top/build-windows-linux" -DVEMO_BUILD_APP=OFF -DVEMO_BUILD_TESTS=OFF -DVEMO_BUILD_BENCH=OFF
    windows_build -DVEMO_BUILD_TESTS=ON -DVEMO_GTEST_SOURCE_DIR=/usr/src/googletest \
        -DVEMO_LINUX_VEMOCTL="$top/build-windows-linux/src/cli/vemoctl"
    export WINEPREFIX=$windows_cache/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine wineboot --init >/dev/null 2>&1 || true
    run_tests "$top/build-windows"
    ;;
*)
    echo "usage: $0 run|test|test-sanitize|bench|fuzz|screenshots|package|format|windows|test-windows" >&2
    exit 2
    ;;
esac
