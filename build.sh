#!/usr/bin/env bash
# Thin wrapper over CMake: installs what the build needs from Debian, then
# configures, builds and runs. Usage: ./build.sh run|test|test-sanitize|bench|fuzz|screenshots|package
set -euo pipefail

cd "$(dirname "$0")"
top=$(pwd)

# Debian packages the build, the tests and the program need.
packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libfontconfig-dev fonts-liberation
    libusb-1.0-0-dev libudev-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    umockdev libumockdev-dev
    libudev-dev libevdev-dev
    sdcc sdcc-ucsim
    clang libclang-rt-14-dev clang-format
    libcli11-dev scdoc
    hyperfine binutils python3 time xvfb xauth zsh fish
    udev systemd dpkg-dev fakeroot file lintian appstream desktop-file-utils
    devscripts shellcheck bash-completion
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    local p
    for p in "${packages[@]}"; do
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

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

# test DIR: runs every test of a configured build
run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

verb=${1:-}
case "$verb" in
run)
    install_missing
    build "$top/build"
    exec "$top/build/src/app/vemo"
    ;;
test)
    install_missing
    build "$top/build"
    run_tests "$top/build"
    ;;
test-sanitize)
    install_missing
    build "$top/build-sanitize" -DVEMO_SANITIZE=ON -DVEMO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        run_tests "$top/build-sanitize"
    ;;
bench)
    # The core's benchmarks, then the windows' on a headless screen; any
    # arguments (--benchmark_filter=...) go to both.
    install_missing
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
    # game controller live), drawn headless, into
    # assets/screenshots/.
    install_missing
    build "$top/build"
    "$top/build/tools/vemo_screenshots" "$top/assets/screenshots"
    # The window with an emulated game controller live.
    env LD_PRELOAD=libumockdev-preload.so.0 TMPDIR=/tmp \
        "$top/build/tools/vemo_live_screenshot" "$top/assets/screenshots"
    ;;
fuzz)
    # Every libFuzzer target for FUZZ_SECONDS (60) seconds; any finding fails.
    # Findings are written to build-fuzz/<target>-crash-*, the grown corpus
    # is kept in build-fuzz/corpus/<target>.
    install_missing
    dir="$top/build-fuzz"
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVEMO_FUZZ=ON -DVEMO_BUILD_APP=OFF -DVEMO_BUILD_BENCH=OFF -DVEMO_BUILD_TESTS=ON >/dev/null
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
    # The Debian package, for the prefix /usr, in build-package/.
    install_missing
    "$top/packaging/make-package.sh" "$top" "$top/build-package" "$jobs"
    ;;
*)
    echo "usage: $0 run|test|test-sanitize|bench|fuzz|screenshots|package" >&2
    exit 2
    ;;
esac
