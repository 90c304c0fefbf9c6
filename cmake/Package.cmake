# The Debian package: `cpack` in a build folder configured with the prefix
# /usr (./build.sh package does both) makes <build>/vemo_<version>_<arch>.deb.
# The programs name installed paths (the firmware folder, vemoctl in the
# autoload unit), so the package is only right for the prefix it was
# configured with.
set(VEMO_PACKAGE_MAINTAINER "VEMO developers <vemo@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vemo)
set(CPACK_PACKAGE_VENDOR "VEMO developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VEMO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator and programmer of the VEMO game controller adapter")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The udev rule goes to the absolute directory udev names (/lib/udev/rules.d
# on Debian 12); DESTDIR staging keeps such paths inside the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# The folders of the package are 0755 whatever the umask of its builder (the
# files have the modes install() gives them).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VEMO_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEMO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the Description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"The VEMO adapter connects a PSX Dual Shock pad, or potentiometers on the
adapter's own interface, to a PC over USB. Its EZ-USB chip keeps no
firmware: for every use a parameter set (axis response curves, button map,
controller type) and a firmware image are written into its memory.
.
This package holds the desktop program vemo, the command-line tool vemoctl,
a udev rule that gives the user at the seat access to the adapter, and a
systemd user unit that programs an adapter when it is plugged in
(vemoctl autoload). The firmware images are not part of it.")
# Libraries by dpkg-shlibdeps (both programs link every one they use); the
# Qt platform plugins and the fonts the windows are laid out for are no
# libraries it could find. Each package once in Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(vemo_depends)
if(VEMO_BUILD_APP)
    list(APPEND vemo_depends "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
endif()
list(JOIN vemo_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "udev, systemd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VEMO_MAINTAINER_SCRIPTS})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
