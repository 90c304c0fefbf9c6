#!/usr/bin/env bash
# completion_test.sh SOURCE VEMOCTL: the bash completion of vemoctl loads,
# registers itself and offers the verbs and values the built vemoctl takes;
# the zsh and fish scripts parse where those shells are installed.
set -uo pipefail

source_dir=$1 vemoctl=$2
script=$source_dir/packaging/completions/vemoctl.bash
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# complete WORD...: what the completion offers for the last word.
complete_words() {
    bash -c 'source "$0" || exit 1
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _vemoctl; printf "%s\n" "${COMPREPLY[@]}"' "$script" "$@"
}

registered=$(bash -c 'source "$0" && complete -p vemoctl' "$script" 2>&1)
[ "$registered" = "complete -F _vemoctl vemoctl" ] || fail "complete -p vemoctl: $registered"

# Every verb --help lists is offered.
verbs=$("$vemoctl" --help | awk '/^Subcommands:/ {on = 1; next} on && /^ +[a-z]/ {print $1} on && /^$/ {on = 0}')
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

if command -v zsh >/dev/null 2>&1; then
    zsh -n "$source_dir/packaging/completions/_vemoctl" || fail "zsh script does not parse"
fi
if command -v fish >/dev/null 2>&1; then
    fish -n "$source_dir/packaging/completions/vemoctl.fish" || fail "fish script does not parse"
fi

[ $failures -eq 0 ]
