#!/usr/bin/env bash
# check_hardening.sh DEB BUILD: runs hardening-check (devscripts) on every ELF
# file of the package DEB, made in the build folder BUILD. Each must be PIE,
# with the stack protector, _FORTIFY_SOURCE, RELRO, immediate binding and
# control-flow protection. hardening-check calls stack clash protection
# "unknown" when no function of a program has a frame large enough to need
# the probe loop it looks for; that fails nothing.
#
# A program carries the IBT and SHSTK property only when every object linked
# into it does, the C library's start files included; where those lack it
# (Debian 12's do), no program can, and the property is checked on every
# object the build compiled instead.
set -euo pipefail

deb=$1 build=$2
if ! command -v hardening-check >/dev/null 2>&1; then
    echo "hardening-check is not installed (Debian package devscripts)"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

dpkg-deb -x "$deb" "$tmp/root"
elves=()
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && elves+=("$file")
done < <(find "$tmp/root" -type f -print0 | sort -z)
for program in usr/bin/vemo usr/bin/vemoctl; do
    case " ${elves[*]} " in *" $tmp/root/$program "*) ;; *) fail "$program is no ELF file of the package" ;; esac
done

# Can this toolchain mark a program at all? A minimal one, compiled and
# linked as the package's programs were.
cache=$build/CMakeCache.txt
value() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
cc=$(value CMAKE_C_COMPILER)
read -r -a cflags <<<"$(value CMAKE_C_FLAGS)"
read -r -a ldflags <<<"$(value CMAKE_EXE_LINKER_FLAGS)"
echo 'int main(void) { return 0; }' >"$tmp/minimal.c"
"$cc" "${cflags[@]}" "${ldflags[@]}" "$tmp/minimal.c" -o "$tmp/minimal"
options=()
case $(dpkg --print-architecture) in
amd64 | i386) x86=yes ;;
*) x86=no ;;
esac
if [ $x86 = no ]; then
    # hardening-check knows the x86 property only.
    options+=(--nocfprotection)
    echo "control-flow protection is checked on x86 only"
elif ! readelf -n "$tmp/minimal" | grep -q 'x86 feature: IBT, SHSTK'; then
    options+=(--nocfprotection)
    echo "this toolchain marks no program with IBT and SHSTK; checking the objects instead"
    mapfile -d '' objects < <(find "$build" -name '*.o' -path '*/CMakeFiles/*' -print0)
    [ "${#objects[@]}" -gt 0 ] || fail "no objects in $build"
    unmarked=0
    for object in "${objects[@]}"; do
        if ! readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK'; then
            fail "${object#"$build"/} has no IBT and SHSTK property"
            unmarked=$((unmarked + 1))
        fi
    done
    echo "${#objects[@]} objects, $unmarked of them without IBT and SHSTK"
fi

for elf in "${elves[@]}"; do
    if ! hardening-check "${options[@]}" "$elf" >"$tmp/report" 2>&1; then
        fail "hardening-check on ${elf#"$tmp/root"/}"
    fi
    sed "s|$tmp/root/||" "$tmp/report"
done

[ "$failures" -eq 0 ] || exit 1
echo "hardening: ${#elves[@]} programs checked"
