#!/usr/bin/env bash
# completion_test.sh SOURCE VEMOCTL: the bash completion of vemoctl loads,
# registers itself and offers the verbs and values the built vemoctl takes;
# so do the zsh and fish scripts.
set -uo pipefail

source_dir=$1 vemoctl=$2
script=$source_dir/packaging/completions/vemoctl.bash
failures=0 skipped=0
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

# zsh and fish: each script parses and offers the same verbs and values.
zsh_words() { zsh "$source_dir/tests/packaging/zsh_complete.zsh" "$source_dir/packaging/completions" "$*"; }
fish_words() {
    fish -c 'source $argv[1]; complete -C $argv[2]' "$source_dir/packaging/completions/vemoctl.fish" "$*" |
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
done

[ $failures -eq 0 ] || exit 1
# A shell that is missing leaves its script untested: skipped (77), not passed.
[ $skipped -eq 0 ] || exit 77
