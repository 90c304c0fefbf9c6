#!/usr/bin/env bash
# The core's folders in layers, lowest first: a file may include its own
# folder's headers and those of a lower layer, never one of its own layer or
# above, so no folder depends on one above it and no two depend on each
# other. Usage: check_layers.sh SOURCE_DIR
set -euo pipefail

layers=(
    "error"
    "platform"
    "chip hexbuffer"
    "curves buttons controller"
    "parameters"
    "firmware"
    "usb"
    "settings programming"
    "input autoload"
)

declare -A rank
for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do rank[$folder]=$i; done
done

core="$1/src/core"
status=0
for dir in "$core"/*/; do
    folder=$(basename "$dir")
    if [ -z "${rank[$folder]+set}" ]; then
        echo "check_layers: src/core/$folder is in no layer" >&2
        status=1
        continue
    fi
    while IFS=: read -r file line include; do
        target=${include#*\"}
        target=${target%%/*}
        [ "$target" = "$folder" ] && continue
        if [ -z "${rank[$target]+set}" ]; then
            continue # a generated header or one of another root
        fi
        if [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
            echo "check_layers: ${file#"$1"/}:$line includes $target/ from the same layer or above" >&2
            status=1
        fi
    done < <(grep -nH -E '^#include "[a-z0-9]+/' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
exit $status
