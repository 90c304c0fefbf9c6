#!/usr/bin/env bash
# completion_test.sh SOURCE VEMOCTL: the bash completion of vemoctl loads,
# registers itself and offers the verbs and values the built vemoctl takes;
# so do the zsh and fish scripts. File names with blanks are offered whole,
# and --device offers the ports of the adapters the built vemoctl lists on
# an emulated bus (tests/packaging/adapters.umockdev: one adapter behind a
# hub at 1-1.4, one at 2-4).
set -uo pipefail

source_dir=$1 vemoctl=$2
script=$source_dir/packaging/completions/vemoctl.bash
loader=/usr/share/bash-completion/bash_completion
failures=0 skipped=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "SKIPPED: $*"
    skipped=1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The completions run "vemoctl" as typed: the built one.
PATH=$(cd "$(dirname "$vemoctl")" && pwd):$PATH
# offered GOT EXPECTED: true when the lines of GOT are the |-separated
# entries of EXPECTED, in order ("" for none).
offered() { [ "$1" = "$(tr '|' '\n' <<<"$2")" ]; }

# complete WORD...: what the completion offers for the last word.
complete_words() {
    bash -c 'source "$0" || exit 1
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _vemoctl; printf "%s\n" "${COMPREPLY[@]}"' "$script" "$@"
}

registered=$(bash -c 'source "$0" && complete -p vemoctl' "$script" 2>&1)
[ "$registered" = "complete -F _vemoctl vemoctl" ] || fail "complete -p vemoctl: $registered"

# Every verb --help lists is offered.
verbs=$("$vemoctl" --help | awk '/^Verbs:/ {on = 1; next} on && /^ +[a-z]/ {print $1} on && /^$/ {on = 0}')
[ -n "$verbs" ] || fail "no verbs in vemoctl --help"
offered=$(complete_words vemoctl "")
for verb in $verbs; do
    grep -qx "$verb" <<<"$offered" || fail "verb $verb not offered: $offered"
done

[ "$(complete_words vemoctl ls)" = "" ] || fail "something offered for ls"
[ "$(complete_words vemoctl li)" = "list" ] || fail "li does not complete to list"
[ "$(complete_words vemoctl program --firmware "")" = $'Sliders\n2nd\\ Joystick\ndefault' ] ||
    fail "--firmware values: $(complete_words vemoctl program --firmware "")"
grep -qx -- "--strict" <<<"$(complete_words vemoctl show --)" || fail "show --strict not offered"
[ "$(complete_words vemoctl autoload st)" = "status" ] || fail "autoload st"

# A folder whose names have blanks, for the file names offered.
files=$tmp/files
mkdir -p "$files/dir x"
touch "$files/a b.cfg" "$files/a c.cfg" "$files/plain.cfg"

# bash as a user types at its prompt (bash_complete.py): readline splits and
# unquotes the words. Each case once as this script does it alone, and once
# with bash-completion loaded, which is how bash loads it. LINE<TAB>OFFERED.
bash_cases=$(
    cat <<'CASES'
vemoctl show a	a b.cfg|a c.cfg
vemoctl show a\ b	a b.cfg
vemoctl show "a c	a c.cfg
vemoctl show 'a	a b.cfg|a c.cfg
vemoctl program --firmware-file a\ 	a b.cfg|a c.cfg
vemoctl firmware add a	a b.cfg|a c.cfg
vemoctl show di	dir x
CASES
)
# The shells run as they are, or through "${run_in[@]}" (on the emulated bus).
run_in=()
bash_offers() { (cd "$files" && "${run_in[@]}" python3 "$source_dir/tests/packaging/bash_complete.py" "$script" "$@"); }
loaders=(plain)
if [ -f "$loader" ]; then loaders+=("$loader"); else skip "bash-completion is not installed"; fi
while IFS=$'\t' read -r line expected; do
    for with in "${loaders[@]}"; do
        if [ "$with" = plain ]; then got=$(bash_offers "$line"); else got=$(bash_offers "$line" "$with"); fi
        offered "$got" "$expected" ||
            fail "bash ($with) offers for [$line]: $(tr '\n' '|' <<<"$got") instead of $expected"
    done
done <<<"$bash_cases"

# --device: the ports the built vemoctl lists, for the verbs that program an
# adapter; nothing for monitor, whose adapter list no longer shows once
# programmed. LINE<TAB>OFFERED, in every shell.
device_cases=$(
    cat <<'CASES'
vemoctl program --device 	1-1.4|2-4
vemoctl program --device 1	1-1.4
vemoctl autoload enable --device 	1-1.4|2-4
vemoctl monitor --device 	
CASES
)
on_bus() { TMPDIR=$tmp ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 umockdev-run -d "$source_dir/tests/packaging/adapters.umockdev" -- "$@"; }
if ! command -v umockdev-run >/dev/null 2>&1; then
    skip "umockdev-run is not installed: --device not checked"
    device_cases=""
fi

# zsh and fish: each script parses and offers the same verbs and values.
zsh_words() { "${run_in[@]}" zsh "$source_dir/tests/packaging/zsh_complete.zsh" "$source_dir/packaging/completions" "$*"; }
fish_words() {
    # shellcheck disable=SC2016 # fish expands $argv
    "${run_in[@]}" fish -c 'source $argv[1]; complete -C $argv[2]' "$source_dir/packaging/completions/vemoctl.fish" "$*" |
        cut -f1 | sort -u
}
for shell in zsh fish; do
    if ! command -v $shell >/dev/null 2>&1; then
        echo "SKIPPED: $shell is not installed"
        skipped=1
        continue
    fi
    case $shell in
    zsh) zsh -n "$source_dir/packaging/completions/_vemoctl" || fail "zsh script does not parse" ;;
    fish) fish -n "$source_dir/packaging/completions/vemoctl.fish" || fail "fish script does not parse" ;;
    esac
    [ "$(${shell}_words vemoctl "")" = "$(sort <<<"$verbs")" ] ||
        fail "$shell verbs: $(${shell}_words vemoctl "")"
    [ "$(${shell}_words vemoctl program --firmware "")" = $'2nd Joystick\nSliders\ndefault' ] ||
        fail "$shell --firmware values: $(${shell}_words vemoctl program --firmware "")"
    [ "$(${shell}_words vemoctl autoload st)" = "status" ] || fail "$shell autoload st"
    grep -qx -- "--strict" <<<"$(${shell}_words vemoctl show --)" || fail "$shell: show --strict not offered"
    # Their own file completion keeps a name whole (zsh's offers it quoted too).
    got=$(cd "$files" && ${shell}_words vemoctl show a)
    if ! grep -qx "a b.cfg" <<<"$got" || grep -qx "b.cfg" <<<"$got"; then
        fail "$shell file names for [vemoctl show a]: $(tr '\n' '|' <<<"$got")"
    fi
done

run_in=(on_bus)
while IFS=$'\t' read -r line expected; do
    [ -n "$line" ] || continue
    for with in "${loaders[@]}"; do
        if [ "$with" = plain ]; then got=$(bash_offers "$line"); else got=$(bash_offers "$line" "$with"); fi
        offered "$got" "$expected" ||
            fail "bash ($with) offers for [$line]: $(tr '\n' '|' <<<"$got") instead of ${expected:-nothing}"
    done
    for shell in zsh fish; do
        command -v $shell >/dev/null 2>&1 || continue
        got=$(${shell}_words "$line")
        offered "$got" "$expected" ||
            fail "$shell offers for [$line]: $(tr '\n' '|' <<<"$got") instead of ${expected:-nothing}"
    done
done <<<"$device_cases"
run_in=()

[ $failures -eq 0 ] || exit 1
# A shell that is missing leaves its script untested: skipped (77), not passed.
[ $skipped -eq 0 ] || exit 77
