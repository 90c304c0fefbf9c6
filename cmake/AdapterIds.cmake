# The USB IDs under which the adapter's EZ-USB chip shows up before any
# firmware runs. This list is the only place they are kept: the libusb backend
# (through a generated header) and the udev rule are both made from it.
#
# Only the AN21xx family belongs here: its CPUCS register sits at 0x7F92,
# which is where the programming run holds and releases the 8051.
set(VEMO_ADAPTER_USB_IDS
    0547:2131 # AN2131
    0547:2122 # AN2122
    0547:2125 # AN2125
    0547:2126 # AN2126
    0547:2136 # AN2136
    0547:2225 # AN2225
    0547:2226 # AN2226
    0547:2235 # AN2235
    0547:2236 # AN2236
)
# Not here: 04b4:6473. It belongs to an FX2-derived part whose CPU control
# register is at 0xE600; a hold written to 0x7F92 would not stop its 8051.

# vemo_normalize_usb_ids(<out-var> <id>...): checks that every id reads
# vvvv:pppp (four hex digits each), lower-cases them and drops repeats.
function(vemo_normalize_usb_ids out)
    set(ids)
    foreach(id IN LISTS ARGN)
        string(STRIP "${id}" id)
        if(id STREQUAL "")
            continue()
        endif()
        if(NOT id MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]:[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
            message(FATAL_ERROR "USB ID '${id}' is not of the form vvvv:pppp (hex vendor and product)")
        endif()
        string(TOLOWER "${id}" id)
        list(APPEND ids "${id}")
    endforeach()
    list(REMOVE_DUPLICATES ids)
    set(${out} "${ids}" PARENT_SCOPE)
endfunction()

# vemo_usb_ids(<out-var>): the table above and the extra IDs the build was
# configured with (VEMO_EXTRA_USB_IDS), checked and normalised. Everything
# made from the table (header, udev rule, AppStream metadata, maintainer
# scripts) takes this list.
function(vemo_usb_ids out)
    vemo_normalize_usb_ids(ids ${VEMO_ADAPTER_USB_IDS} ${VEMO_EXTRA_USB_IDS})
    set(${out} "${ids}" PARENT_SCOPE)
endfunction()

# vemo_udev_rules_text(<out-var> <id>...): the text of 60-vemo.rules.
function(vemo_udev_rules_text out)
    set(text "# VEMO adapter: lets the user logged in at the seat use the adapter's EZ-USB\n")
    string(APPEND text "# chip without root, and has that user's vemo-autoload@.service program it\n")
    string(APPEND text "# when it is plugged in and an autoload file is set up (vemoctl autoload).\n")
    string(APPEND text "# Generated from the configurator's USB ID table (cmake/AdapterIds.cmake);\n")
    string(APPEND text "# do not edit by hand.\n")
    string(APPEND text "#\n")
    string(APPEND text "# Install: copy to /etc/udev/rules.d/, run \"udevadm control --reload\" and\n")
    string(APPEND text "# replug the adapter. The uaccess tag has to be set before 73-seat-late.rules\n")
    string(APPEND text "# turns it into an ACL, hence a number below 73: the seat user may open the\n")
    string(APPEND text "# chip by the time the unit starts. A programmed adapter comes back under the\n")
    string(APPEND text "# firmware's own ID, which is not listed here, so the unit runs once per plug-in.\n")
    foreach(id IN LISTS ARGN)
        string(REPLACE ":" ";" parts "${id}")
        list(GET parts 0 vendor)
        list(GET parts 1 product)
        string(APPEND text
            "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"${vendor}\", ATTR{idProduct}==\"${product}\", TAG+=\"uaccess\"\n")
    endforeach()
    foreach(id IN LISTS ARGN)
        string(REPLACE ":" ";" parts "${id}")
        list(GET parts 0 vendor)
        list(GET parts 1 product)
        string(APPEND text
            "ACTION==\"add\", SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", "
            "ATTR{idVendor}==\"${vendor}\", ATTR{idProduct}==\"${product}\", "
            "TAG+=\"systemd\", ENV{SYSTEMD_USER_WANTS}+=\"vemo-autoload@%k.service\"\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# vemo_appstream_provides_text(<out-var> <id>...): the <modalias> lines of the
# AppStream metadata, one per ID, in the kernel's modalias spelling
# (upper-case hex), so that software centres offer the program for the chip.
function(vemo_appstream_provides_text out)
    set(text "")
    foreach(id IN LISTS ARGN)
        string(TOUPPER "${id}" id)
        string(REPLACE ":" ";" parts "${id}")
        list(GET parts 0 vendor)
        list(GET parts 1 product)
        string(APPEND text "    <modalias>usb:v${vendor}p${product}d*</modalias>\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# vemo_udev_trigger_text(<out-var> <id>...): shell lines that replay the "add"
# event of every present device with one of the IDs; for the maintainer
# scripts. A missing or failing udevadm (a chroot, a container) is no error.
function(vemo_udev_trigger_text out)
    set(text "")
    foreach(id IN LISTS ARGN)
        string(REPLACE ":" ";" parts "${id}")
        list(GET parts 0 vendor)
        list(GET parts 1 product)
        string(APPEND text "    udevadm trigger --action=add --subsystem-match=usb "
            "--attr-match=idVendor=${vendor} --attr-match=idProduct=${product} || true\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# vemo_adapter_ids_header_text(<out-var> <id>...): the text of usb/AdapterIds.h.
function(vemo_adapter_ids_header_text out)
    set(text "#pragma once\n\n")
    string(APPEND text "// Generated by CMake from cmake/AdapterIds.cmake and VEMO_EXTRA_USB_IDS; do not edit.\n\n")
    string(APPEND text "#include <cstdint>\n\nnamespace vemo {\n\n")
    string(APPEND text "struct UsbId {\n    std::uint16_t Vendor;\n    std::uint16_t Product;\n};\n\n")
    string(APPEND text "// The vendor:product pairs that are taken for a VEMO adapter.\n")
    string(APPEND text "inline constexpr UsbId AdapterUsbIds[] = {\n")
    foreach(id IN LISTS ARGN)
        string(REPLACE ":" ";" parts "${id}")
        list(GET parts 0 vendor)
        list(GET parts 1 product)
        string(APPEND text "    {0x${vendor}, 0x${product}},\n")
    endforeach()
    string(APPEND text "};\n\n} // namespace vemo\n")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Script mode keeps the committed packaging/udev/60-vemo.rules equal to the
# built-in table:
#   cmake -DWRITE_UDEV_RULES=packaging/udev/60-vemo.rules -P cmake/AdapterIds.cmake
#   cmake -DCHECK_UDEV_RULES=packaging/udev/60-vemo.rules -P cmake/AdapterIds.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vemo_normalize_usb_ids(ids ${VEMO_ADAPTER_USB_IDS})
    vemo_udev_rules_text(rules ${ids})
    if(DEFINED WRITE_UDEV_RULES)
        file(WRITE "${WRITE_UDEV_RULES}" "${rules}")
    elseif(DEFINED CHECK_UDEV_RULES)
        if(NOT EXISTS "${CHECK_UDEV_RULES}")
            message(FATAL_ERROR "${CHECK_UDEV_RULES} is missing")
        endif()
        file(READ "${CHECK_UDEV_RULES}" committed)
        if(NOT committed STREQUAL rules)
            message(FATAL_ERROR "${CHECK_UDEV_RULES} does not match the USB ID table; regenerate it with\n"
                "  cmake -DWRITE_UDEV_RULES=${CHECK_UDEV_RULES} -P ${CMAKE_CURRENT_LIST_FILE}")
        endif()
    else()
        message(FATAL_ERROR "pass -DWRITE_UDEV_RULES=<file> or -DCHECK_UDEV_RULES=<file>")
    endif()
endif()
