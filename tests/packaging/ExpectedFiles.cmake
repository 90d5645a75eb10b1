# SPDX-License-Identifier: GPL-2.0-or-later
# What an install puts on disk, as paths relative to the root it installs
# into: the programs, the two desktop entries, the AppStream description, the
# icon at every size desktops ask for plus the drawing itself, the manual pages,
# the driver service's systemd user unit, the copyright and changelog and
# lintian's overrides for the package.
set(MERLOX_APP_ID com.merlox.UsbControlPanel)
set(MERLOX_PROGRAMS merlox-usb-cpl merlox-usb-sim merlox-usbd)
set(MERLOX_ICON_SIZES 16 22 24 32 48 64 128 256)

# prefix: the install prefix without its leading slash; autostart: the folder
# of the autostart entry, likewise.
function(merlox_expected_files out prefix autostart)
    set(files ${autostart}/${MERLOX_APP_ID}.desktop)
    foreach(program IN LISTS MERLOX_PROGRAMS)
        list(APPEND files ${prefix}/bin/${program} ${prefix}/share/man/man1/${program}.1.gz)
    endforeach()
    foreach(size IN LISTS MERLOX_ICON_SIZES)
        list(APPEND files ${prefix}/share/icons/hicolor/${size}x${size}/apps/${MERLOX_APP_ID}.png)
    endforeach()
    list(APPEND files
        ${prefix}/share/icons/hicolor/scalable/apps/${MERLOX_APP_ID}.svg
        ${prefix}/share/applications/${MERLOX_APP_ID}.desktop
        ${prefix}/share/metainfo/${MERLOX_APP_ID}.metainfo.xml
        ${prefix}/lib/systemd/user/merlox-usbd.service
        ${prefix}/share/doc/merlox-usb-cpl/copyright
        ${prefix}/share/doc/merlox-usb-cpl/changelog.Debian.gz
        ${prefix}/share/lintian/overrides/merlox-usb-cpl)
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Fails with both lists when the files found differ from those expected.
function(merlox_compare_files what expected actual)
    if(NOT expected STREQUAL actual)
        list(JOIN expected "\n  " expectedText)
        list(JOIN actual "\n  " actualText)
        message(FATAL_ERROR "${what}: expected\n  ${expectedText}\nbut found\n  ${actualText}")
    endif()
endfunction()
