# bash completion for vemoctl                                  -*- shell-script -*-

_vemoctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local verbs="list program show autoload monitor firmware"
    local verb="" sub="" i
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
        # The choices as written; "2nd Joystick" with its blank escaped.
        local IFS=$'\n'
        COMPREPLY=($(compgen -W $'Sliders\n2nd Joystick\ndefault' -- "$cur"))
        ((${#COMPREPLY[@]})) && COMPREPLY=($(printf '%q\n' "${COMPREPLY[@]}"))
        return
        ;;
    --firmware-file)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --device | --count | --timeout)
        return
        ;;
    esac

    local options
    case $verb in
    "")
        COMPREPLY=($(compgen -W "$verbs --help --version" -- "$cur"))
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
            COMPREPLY=($(compgen -W "enable disable status --help" -- "$cur"))
            return
            ;;
        enable) options="--device --now --help" ;;
        disable) options="--help" ;;
        status) options="--json --help" ;;
        esac
        ;;
    monitor) options="--device --json --count --timeout --help" ;;
    firmware)
        case $sub in
        "")
            COMPREPLY=($(compgen -W "add list remove --help" -- "$cur"))
            return
            ;;
        add) options="--as --help" ;;
        list) options="--json --help" ;;
        remove)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W $'Sliders\n2nd Joystick\ndefault' -- "$cur"))
            ((${#COMPREPLY[@]})) && COMPREPLY=($(printf '%q\n' "${COMPREPLY[@]}"))
            return
            ;;
        esac
        ;;
    *) return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
    elif [[ $verb == program || $verb == show || ($verb == autoload && $sub == enable) ||
        ($verb == firmware && $sub == add) ]]; then
        # The settings file.
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
    fi
}

complete -F _vemoctl vemoctl
