# SPDX-License-Identifier: GPL-2.0-or-later
# Install rules for the programs and their desktop files, and the Debian
# package built from them with `cpack -G DEB`.
include(GNUInstallDirs)

set(MERLOX_APP_ID com.merlox.UsbControlPanel)
set(MERLOX_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS merlox-usb-cpl merlox-usb-sim merlox-usbd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's, or `cmake --install --strip`) also drops
# the compiler's notes, as Debian strips its own programs.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program merlox-usb-cpl merlox-usb-sim merlox-usbd)
            execute_process(
                COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
")
add_subdirectory(${PROJECT_SOURCE_DIR}/data ${PROJECT_BINARY_DIR}/data)

set(MERLOX_PACKAGE_MAINTAINER "Merlox <support@merlox.com>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME merlox-usb-cpl)
# The Debian revision comes from the latest entry of the package's changelog,
# which must be one for this version.
set(changelogSource ${PROJECT_SOURCE_DIR}/data/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelogSource})
file(STRINGS ${changelogSource} latestEntry LIMIT_COUNT 1)
string(REPLACE "." "\\." versionPattern ${PROJECT_VERSION})
if(NOT latestEntry MATCHES "^merlox-usb-cpl \\(${versionPattern}-([0-9]+)\\) ")
    message(FATAL_ERROR "${changelogSource}: the latest entry, '${latestEntry}', is not for version ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_1})
set(CPACK_PACKAGE_VENDOR Merlox)
set(CPACK_PACKAGE_CONTACT "${MERLOX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel for Merlox USB audio interfaces")
set(CPACK_PACKAGE_DESCRIPTION
"The control panel of the Merlox USB audio interface driver shows the
connected devices, their input and output channels, how they are
synchronised, the USB stream buffer and the ASIO buffer, the drop-out count
and the state of every stream plug. It renames devices and channels and
changes the device ranking. It lives in the notification area, starts hidden
at login and runs as a single instance.

The package also holds merlox-usbd, the driver service for the USB audio
interfaces plugged into this machine (the kernel's USB audio driver, ALSA,
udev and PipeWire), with its systemd user unit, and merlox-usb-sim, a
substitute driver that serves demonstration devices for trying the panel
without the hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The panel's icons are SVG drawings loaded through Qt's icon engine plugin,
# and a Wayland session needs Qt's Wayland platform plugin; no linked library
# names either: without them the window and the tray icon would show no
# icons, and the panel would run only through XWayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-wayland")
# merlox-usbd applies its settings through the user's PipeWire and names the
# devices through WirePlumber's rules; the panel and the substitute driver
# run without either.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire, wireplumber")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A file under /etc is the administrator's: only for files listed as
# configuration files does dpkg keep an edit, or a deletion, across upgrades.
file(WRITE ${PROJECT_BINARY_DIR}/deb/conffiles "/etc/xdg/autostart/${MERLOX_APP_ID}.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/conffiles)
set(CPACK_STRIP_FILES ON)
# The package installs under /usr, whatever prefix this tree was configured
# with; installing through DESTDIR lets the autostart entry land in /etc.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
include(CPack)
