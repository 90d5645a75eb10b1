# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build tree into a staging folder and checks what lands there.
#   BUILD_DIR  the configured and built tree
#   WORK_DIR   a scratch folder of this test's own
#   PREFIX     the install prefix
#   AUTOSTART  where the autostart entry must land for that prefix
#   DATA_DIR   the sources of the desktop files and manual pages
#   GZIP       the gzip program
#   SYSTEMD_ANALYZE  the systemd-analyze program
include(${CMAKE_CURRENT_LIST_DIR}/ExpectedFiles.cmake)

set(stage ${WORK_DIR}/stage)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${stage})

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
            ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()

string(REGEX REPLACE "^/" "" prefixPath "${PREFIX}")
string(REGEX REPLACE "^/" "" autostartPath "${AUTOSTART}")
merlox_expected_files(expected ${prefixPath} ${autostartPath})
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT found)
merlox_compare_files("files installed with prefix ${PREFIX}" "${expected}" "${found}")

# A PNG starts with its signature and the IHDR chunk, whose first two words
# are the width and the height.
foreach(size IN LISTS MERLOX_ICON_SIZES)
    set(png ${stage}/${prefixPath}/share/icons/hicolor/${size}x${size}/apps/${MERLOX_APP_ID}.png)
    file(READ ${png} header HEX LIMIT 24)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 widthHex)
    string(SUBSTRING "${header}" 40 8 heightHex)
    math(EXPR width "0x${widthHex}")
    math(EXPR height "0x${heightHex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${png}: expected a ${size}x${size} PNG, found signature ${signature}, ${width}x${height}")
    endif()
endforeach()

# Both entries are installed under the same name; the autostart one must be
# the one that starts the panel hidden.
file(STRINGS ${stage}/${autostartPath}/${MERLOX_APP_ID}.desktop autostartExec REGEX "^Exec=")
file(STRINGS ${stage}/${prefixPath}/share/applications/${MERLOX_APP_ID}.desktop menuExec REGEX "^Exec=")
if(NOT autostartExec STREQUAL "Exec=merlox-usb-cpl -hide" OR NOT menuExec STREQUAL "Exec=merlox-usb-cpl")
    message(FATAL_ERROR "autostart entry runs '${autostartExec}', menu entry runs '${menuExec}'")
endif()

# The user unit starts the program installed beside it, by its full path,
# and is otherwise the unit as written.
set(unit ${stage}/${prefixPath}/lib/systemd/user/merlox-usbd.service)
file(READ ${unit} unitText)
file(READ ${DATA_DIR}/merlox-usbd.service unitSource)
string(REPLACE "ExecStart=/usr/bin/merlox-usbd\n" "ExecStart=${PREFIX}/bin/merlox-usbd\n" expectedUnit "${unitSource}")
if(NOT unitText STREQUAL expectedUnit OR NOT unitText MATCHES "\nExecStart=${PREFIX}/bin/merlox-usbd\n")
    message(FATAL_ERROR "${unit} should start ${PREFIX}/bin/merlox-usbd and otherwise be the unit as written, is:\n${unitText}")
endif()

# systemd reads the unit as a user manager would: its syntax, the units it
# names, and its program and manual page, both found in the stage.
set(runtime ${WORK_DIR}/runtime)
file(MAKE_DIRECTORY ${runtime})
file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
string(REPLACE "ExecStart=${PREFIX}/" "ExecStart=${stage}/${prefixPath}/" stagedUnit "${unitText}")
file(WRITE ${WORK_DIR}/verify/merlox-usbd.service "${stagedUnit}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${runtime} MANPATH=${stage}/${prefixPath}/share/man
            ${SYSTEMD_ANALYZE} --user verify ${WORK_DIR}/verify/merlox-usbd.service
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "systemd-analyze --user verify (${rc}) on the installed merlox-usbd.service:\n${out}${err}")
endif()

# Each compressed file installed, and its source.
set(compressed)
foreach(program IN LISTS MERLOX_PROGRAMS)
    list(APPEND compressed share/man/man1/${program}.1.gz ${program}.1)
endforeach()
list(APPEND compressed share/doc/merlox-usb-cpl/changelog.Debian.gz changelog)
while(compressed)
    list(POP_FRONT compressed installed source)
    execute_process(
        COMMAND ${GZIP} -dc ${stage}/${prefixPath}/${installed}
        RESULT_VARIABLE rc OUTPUT_VARIABLE text)
    file(READ ${DATA_DIR}/${source} sourceText)
    if(NOT rc EQUAL 0 OR NOT text STREQUAL sourceText)
        message(FATAL_ERROR "the installed ${installed} is not ${source}, compressed")
    endif()
endwhile()

# The installed programs start on their own, without the build tree: the panel
# with "-exit" and no instance running ends at once and quietly.
set(bin ${stage}/${prefixPath}/bin)
foreach(run "merlox-usb-sim;--help" "merlox-usbd;--help" "merlox-usb-cpl;-exit")
    list(POP_FRONT run program)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${runtime} QT_QPA_PLATFORM=offscreen
                ${bin}/${program} ${run}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "installed ${program} ${run} ended with ${rc}:\n${out}${err}")
    endif()
endforeach()
