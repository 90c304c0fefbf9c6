# Where an install puts the files that the system, not the program, reads,
# and the names a packager may want to choose. Included before the sources:
# the autoload code looks for the rule and the unit in the same places.

# The AppStream component id, reverse-DNS. The desktop entry, the icon and the
# metainfo file are named after it.
set(VEMO_APPSTREAM_ID "io.github.vemo.Configurator" CACHE STRING
    "AppStream id (reverse-DNS) of the desktop program; names its .desktop, icon and metainfo files")
if(NOT VEMO_APPSTREAM_ID MATCHES "^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z0-9_][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "VEMO_APPSTREAM_ID '${VEMO_APPSTREAM_ID}' is not a reverse-DNS name such as "
        "io.github.vemo.Configurator")
endif()

# The window's class (X11 WM_CLASS, the application name): the desktop entry's
# StartupWMClass, by which a desktop shell matches the window to its entry.
set(VEMO_WM_CLASS "vemo")

find_package(PkgConfig QUIET)

# vemo_pkg_config_dir(<out-var> <module> <variable>): the module's directory
# variable, empty when pkg-config or the module is missing.
function(vemo_pkg_config_dir out module variable)
    set(value "")
    if(PKG_CONFIG_FOUND)
        pkg_get_variable(value ${module} ${variable})
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# udev reads its rules from the directory its own pkg-config file names (on
# Debian 12 /lib/udev/rules.d), not from under an arbitrary prefix.
vemo_pkg_config_dir(vemo_udevdir udev udevdir)
if(vemo_udevdir)
    set(VEMO_PKGCONFIG_UDEV_RULES_DIR "${vemo_udevdir}/rules.d")
    set(vemo_default "${VEMO_PKGCONFIG_UDEV_RULES_DIR}")
else()
    set(VEMO_PKGCONFIG_UDEV_RULES_DIR "")
    set(vemo_default "lib/udev/rules.d")
endif()
set(VEMO_UDEV_RULES_DIR "${vemo_default}" CACHE STRING
    "Where the udev rule is installed: absolute, or relative to the prefix")

# The same for the systemd user units.
vemo_pkg_config_dir(VEMO_PKGCONFIG_USER_UNIT_DIR systemd systemduserunitdir)
if(VEMO_PKGCONFIG_USER_UNIT_DIR)
    set(vemo_default "${VEMO_PKGCONFIG_USER_UNIT_DIR}")
else()
    set(vemo_default "lib/systemd/user")
endif()
set(VEMO_SYSTEMD_USER_UNIT_DIR "${vemo_default}" CACHE STRING
    "Where the systemd user unit is installed: absolute, or relative to the prefix")
unset(vemo_default)

# Full forms, for files that name an installed path.
foreach(var VEMO_UDEV_RULES_DIR VEMO_SYSTEMD_USER_UNIT_DIR)
    if(IS_ABSOLUTE "${${var}}")
        set(${var}_FULL "${${var}}")
    else()
        set(${var}_FULL "${CMAKE_INSTALL_PREFIX}/${${var}}")
    endif()
endforeach()

# The shells' completion folders. bash-completion names its own; a path below
# its prefix is taken below ours, so that an install under another prefix
# stays there.
vemo_pkg_config_dir(vemo_bash_dir bash-completion completionsdir)
vemo_pkg_config_dir(vemo_bash_prefix bash-completion prefix)
if(vemo_bash_dir AND vemo_bash_prefix AND vemo_bash_dir MATCHES "^${vemo_bash_prefix}/(.+)$")
    set(vemo_bash_dir "${CMAKE_MATCH_1}")
elseif(NOT vemo_bash_dir)
    set(vemo_bash_dir "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
endif()
set(VEMO_BASH_COMPLETION_DIR "${vemo_bash_dir}" CACHE STRING
    "Where the bash completion of vemoctl is installed: absolute, or relative to the prefix")
set(VEMO_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/site-functions" CACHE STRING
    "Where the zsh completion of vemoctl is installed")
set(VEMO_FISH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d" CACHE STRING
    "Where the fish completion of vemoctl is installed")
unset(vemo_bash_dir)
unset(vemo_bash_prefix)

# The firmware folder the program searches after its own directory.
set(VEMO_FIRMWARE_DIR "${CMAKE_INSTALL_DATADIR}/vemo/firmware")
set(VEMO_FIRMWARE_FULL_DIR "${CMAKE_INSTALL_FULL_DATADIR}/vemo/firmware")

# The Debian revision of the package (cmake/Package.cmake), as the newest
# entry of packaging/debian/changelog names it.
set(VEMO_DEBIAN_RELEASE 1)
