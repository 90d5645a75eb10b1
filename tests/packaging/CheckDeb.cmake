# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package with cpack and checks its control fields and
# contents.
#   CPACK_CONFIG  the build tree's CPackConfig.cmake
#   WORK_DIR      a scratch folder of this test's own
#   VERSION       the project's version
#   DPKG_DEB, DPKG  the dpkg-deb and dpkg programs
#   GZIP          the gzip program
include(${CMAKE_CURRENT_LIST_DIR}/ExpectedFiles.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
    COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CPACK_CONFIG} -B ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}${err}")
endif()

file(GLOB deb ${WORK_DIR}/*.deb)
list(LENGTH deb made)
if(NOT made EQUAL 1)
    message(FATAL_ERROR "expected one package, cpack made: ${deb}")
endif()

function(control_field out name)
    execute_process(COMMAND ${DPKG_DEB} --field ${deb} ${name}
        RESULT_VARIABLE rc OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-deb cannot read field ${name} of ${deb}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The version is the project's with a Debian revision, and names the file.
execute_process(COMMAND ${DPKG} --print-architecture
    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
control_field(packageVersion Version)
get_filename_component(debName ${deb} NAME)
string(REPLACE "." "\\." versionPattern ${VERSION})
if(NOT packageVersion MATCHES "^${versionPattern}-[0-9]+$"
   OR NOT debName STREQUAL "merlox-usb-cpl_${packageVersion}_${arch}.deb")
    message(FATAL_ERROR "version ${packageVersion} in ${debName}: expected ${VERSION}-<revision>")
endif()

# Field, and a pattern its value must match in full.
set(fields
    Package "merlox-usb-cpl"
    Architecture "${arch}"
    Section "sound"
    Priority "optional"
    Maintainer "[^<>\n]+ <[^@<>\n]+@[^@<>\n]+>"
    Description "control panel for Merlox USB audio interfaces\n .+\n .+")
while(fields)
    list(POP_FRONT fields name pattern)
    control_field(value ${name})
    if(NOT value MATCHES "^${pattern}$")
        message(FATAL_ERROR "field ${name} is '${value}', expected '${pattern}'")
    endif()
endwhile()

# The dependencies come from the programs' libraries: the panel's Qt, the
# driver service's PipeWire, udev and ALSA. The SVG library also carries the
# icon engine that draws the panel's icons, which nothing else would pull in.
# The driver service works through the user's PipeWire and WirePlumber, which
# the panel and the substitute driver do without.
set(expectedDepends libc6 libstdc\\+\\+6 libqt6core6 libqt6widgets6 libqt6svg6
    libpipewire-0\\.3-0 libudev1 libasound2)
set(expectedRecommends pipewire wireplumber)
foreach(field Depends Recommends)
    control_field(value ${field})
    foreach(package IN LISTS expected${field})
        if(NOT value MATCHES "(^|, )${package}( \\(>= [^)]+\\))?(,|$)")
            message(FATAL_ERROR "${field} lacks ${package}: ${value}")
        endif()
    endforeach()
endforeach()

execute_process(COMMAND ${DPKG_DEB} --info ${deb} conffiles
    RESULT_VARIABLE rc OUTPUT_VARIABLE conffiles OUTPUT_STRIP_TRAILING_WHITESPACE)
set(autostartEntry /etc/xdg/autostart/${MERLOX_APP_ID}.desktop)
if(NOT rc EQUAL 0 OR NOT conffiles STREQUAL autostartEntry)
    message(FATAL_ERROR "conffiles should list exactly ${autostartEntry}, lists '${conffiles}'")
endif()

# Every entry belongs to root; programs and folders are 0755, data 0644.
execute_process(COMMAND ${DPKG_DEB} --contents ${deb}
    RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot list ${deb}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([-dl][rwxs-]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
        message(FATAL_ERROR "unexpected dpkg-deb listing line: ${line}")
    endif()
    set(mode ${CMAKE_MATCH_1})
    set(owner ${CMAKE_MATCH_2})
    set(path ${CMAKE_MATCH_3})
    if(path MATCHES "/$" OR path STREQUAL "")
        set(expectedMode drwxr-xr-x)
    else()
        list(APPEND found ${path})
        if(path MATCHES "^usr/bin/")
            set(expectedMode -rwxr-xr-x)
        else()
            set(expectedMode -rw-r--r--)
        endif()
    endif()
    if(NOT owner STREQUAL "root/root" OR NOT mode STREQUAL expectedMode)
        message(FATAL_ERROR "${path}: ${mode} ${owner}, expected ${expectedMode} root/root")
    endif()
endforeach()
list(SORT found)
merlox_expected_files(expected usr etc/xdg/autostart)
merlox_compare_files("files in ${deb}" "${expected}" "${found}")

# The package's changelog starts with the entry of the package's version.
set(unpacked ${WORK_DIR}/unpacked)
execute_process(COMMAND ${DPKG_DEB} --extract ${deb} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND ${GZIP} -dc ${unpacked}/usr/share/doc/merlox-usb-cpl/changelog.Debian.gz
    OUTPUT_VARIABLE changelog COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^[^\n]*" latestEntry "${changelog}")
if(NOT latestEntry MATCHES "^merlox-usb-cpl \\(${packageVersion}\\) ")
    message(FATAL_ERROR "package version ${packageVersion}, but the changelog starts with '${latestEntry}'")
endif()
