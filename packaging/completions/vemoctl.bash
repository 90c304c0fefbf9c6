# bash completion for vemoctl                                  -*- shell-script -*-
# shellcheck shell=bash

# The ports of the adapters present, as "vemoctl list" shows them: the first
# field of each line under "Adapters:" that is a port path (1-4, 3-1.2).
_vemoctl_ports() {
    "$1" list 2>/dev/null |
        awk '/^Adapters:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $1 ~ /^[0-9]+-[0-9]+(\.[0-9]+)*$/ { print $1 }'
}

# The file names that start with the word typed, one entry each, blanks and
# all: bash-completion's _filedir where it is loaded (it is when bash loads
# this file on demand), else compgen -f, which readline hands the word
# unquoted; either way readline quotes what it inserts.
_vemoctl_files() {
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$1")
        compopt -o filenames 2>/dev/null
    fi
}

# The firmware choices that start with the word typed, with the blank of
# "2nd Joystick" escaped.
_vemoctl_choices() {
    local IFS=$'\n'
    mapfile -t COMPREPLY < <(compgen -W $'Sliders\n2nd Joystick\ndefault' -- "$1")
    ((${#COMPREPLY[@]})) && mapfile -t COMPREPLY < <(printf '%q\n' "${COMPREPLY[@]}")
}

_vemoctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local verbs="list program show autoload monitor calibrate firmware"
    local verb="" sub="" i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -*) ;;
        *)
            if [[ -z $verb ]]; then
                verb=${COMP_WORDS[i]}
            elif [[ ($verb == autoload || $verb == firmware) && -z $sub ]]; then
                sub=${COMP_WORDS[i]}
            fi
            ;;
        esac
    done

    # Values of the options that take one.
    case $prev in
    --firmware | --as)
        _vemoctl_choices "$cur"
        return
        ;;
    --firmware-file | -o | --output)
        _vemoctl_files "$cur"
        return
        ;;
    --device)
        # The adapters present, for the verbs that program one; monitor's
        # port is that of an adapter programmed already, which list does not
        # show.
        if [[ $verb == program || $verb == calibrate || ($verb == autoload && $sub == enable) ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$(_vemoctl_ports "${COMP_WORDS[0]}")" -- "$cur")
        fi
        return
        ;;
    --count | --timeout | --axes | --rest | --sweep)
        return
        ;;
    esac

    local options
    case $verb in
    "")
        mapfile -t COMPREPLY < <(compgen -W "$verbs --help --version" -- "$cur")
        return
        ;;
    list) options="--json --help" ;;
    program)
        options="--firmware --firmware-file --device --dry-run --verify --wait --wait= --strict --json
                 --quiet --verbose --help"
        ;;
    show) options="--strict --json --help" ;;
    autoload)
        case $sub in
        "")
            mapfile -t COMPREPLY < <(compgen -W "enable disable status --help" -- "$cur")
            return
            ;;
        enable) options="--device --now --help" ;;
        disable) options="--help" ;;
        status) options="--json --help" ;;
        esac
        ;;
    monitor) options="--device --json --count --timeout --help" ;;
    calibrate)
        options="--device --axes --rest --sweep --timeout --no-program -o --output --clear --json --help"
        ;;
    firmware)
        case $sub in
        "")
            mapfile -t COMPREPLY < <(compgen -W "add list remove --help" -- "$cur")
            return
            ;;
        add) options="--as --help" ;;
        list) options="--json --help" ;;
        remove)
            _vemoctl_choices "$cur"
            return
            ;;
        esac
        ;;
    *) return ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
    elif [[ $verb == program || $verb == show || $verb == calibrate || ($verb == autoload && $sub == enable) ||
        ($verb == firmware && $sub == add) ]]; then
        # The settings file, or the firmware files to add.
        _vemoctl_files "$cur"
    fi
}

complete -F _vemoctl vemoctl
