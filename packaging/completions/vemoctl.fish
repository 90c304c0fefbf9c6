# fish completion for vemoctl

set -l verbs list program show autoload monitor calibrate firmware

# The ports of the adapters present, as "vemoctl list" shows them: the first
# field of each line under "Adapters:" that is a port path (1-4, 3-1.2). The
# vemoctl asked is the one on the command line.
function __vemoctl_ports
    set -l vemoctl (commandline -opc)[1]
    $vemoctl list 2>/dev/null |
        awk '/^Adapters:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $1 ~ /^[0-9]+-[0-9]+(\.[0-9]+)*$/ { print $1 }'
end

complete -c vemoctl -f
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -l help -d 'Print the help and exit'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -l version -d 'Print the version and exit'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -a list -d 'List adapters and firmware files'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -a program -d 'Program an adapter'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -a show -d 'Show the parameter set of a settings file'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -a autoload -d 'Program adapters when plugged in'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -a monitor -d 'Show the game controller live'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -a calibrate -d 'Measure worn sticks and keep their calibration'
complete -c vemoctl -n "not __fish_seen_subcommand_from $verbs" -a firmware -d 'Add, list or remove your own firmware images'

complete -c vemoctl -n "__fish_seen_subcommand_from list" -l json -d 'Print one JSON document'

complete -c vemoctl -n "__fish_seen_subcommand_from program" -F
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l firmware -x -a "Sliders '2nd Joystick' default" -d 'Firmware by its choice'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l firmware-file -r -F -d 'Firmware by its path'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l device -x -a "(__vemoctl_ports)" -d 'The adapter by its port'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l dry-run -d 'Run against the simulated adapter'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l verify -d 'Read back what was written'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l wait -d 'Wait for the firmware device (--wait=SECONDS)'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l strict -d 'A line the load skips or changes is a failure'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -l json -d 'Print one JSON document'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -s q -l quiet -d 'Print nothing but failures'
complete -c vemoctl -n "__fish_seen_subcommand_from program" -s v -l verbose -d 'Print the transcript of a real run too'

complete -c vemoctl -n "__fish_seen_subcommand_from show" -F
complete -c vemoctl -n "__fish_seen_subcommand_from show" -l strict -d 'A line the load skips or changes is a failure'
complete -c vemoctl -n "__fish_seen_subcommand_from show" -l json -d 'Print one JSON document'

complete -c vemoctl -n "__fish_seen_subcommand_from autoload; and not __fish_seen_subcommand_from enable disable status" -a 'enable disable status'
complete -c vemoctl -n "__fish_seen_subcommand_from enable" -F
complete -c vemoctl -n "__fish_seen_subcommand_from enable" -l device -x -a "(__vemoctl_ports)" -d 'Only the adapter at this port'
complete -c vemoctl -n "__fish_seen_subcommand_from enable" -l now -d 'Also program the adapters present now'
complete -c vemoctl -n "__fish_seen_subcommand_from status" -l json -d 'Print one JSON document'

complete -c vemoctl -n "__fish_seen_subcommand_from monitor" -l device -x -d 'The game controller of the adapter at this port'
complete -c vemoctl -n "__fish_seen_subcommand_from monitor" -l json -d 'One JSON object per line'
complete -c vemoctl -n "__fish_seen_subcommand_from monitor" -l count -x -d 'End after N lines'
complete -c vemoctl -n "__fish_seen_subcommand_from monitor" -l timeout -x -d 'Wait up to SECONDS for the game controller'

complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -F
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l device -x -a "(__vemoctl_ports)" -d 'The adapter by its port'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l axes -x -d 'The axes to measure'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l rest -x -d 'Seconds at rest'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l sweep -x -d 'Seconds moved to the ends'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l timeout -x -d 'Wait up to SECONDS for the game controller'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l no-program -d 'Program nothing'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -s o -l output -r -F -d 'The settings file to write'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l clear -d 'Remove every calibration'
complete -c vemoctl -n "__fish_seen_subcommand_from calibrate" -l json -d 'Print one JSON document'

complete -c vemoctl -n "__fish_seen_subcommand_from firmware; and not __fish_seen_subcommand_from add list remove" -a "add list remove"
complete -c vemoctl -n "__fish_seen_subcommand_from add" -F
complete -c vemoctl -n "__fish_seen_subcommand_from add" -l as -x -a "Sliders '2nd Joystick' default" -d 'The choice it is for'
complete -c vemoctl -n "__fish_seen_subcommand_from firmware; and __fish_seen_subcommand_from list" -l json -d 'Print one JSON document'
complete -c vemoctl -n "__fish_seen_subcommand_from remove" -x -a "Sliders '2nd Joystick' default"
