# SPDX-License-Identifier: GPL-2.0-or-later
# Every screenshot the AppStream file names is a PNG of the tree's
# docs/screenshots/, whose files are the ones published at those addresses.
#   METAINFO     the AppStream file
#   SCREENSHOTS  the tree's docs/screenshots folder
file(READ ${METAINFO} metainfo)
string(REGEX MATCHALL "<image>[^<]*</image>" images "${metainfo}")
if(NOT images)
    message(FATAL_ERROR "${METAINFO} names no screenshot")
endif()
foreach(image IN LISTS images)
    if(NOT image MATCHES "^<image>https://[^<]+/([^/<]+\\.png)</image>$")
        message(FATAL_ERROR "not the web address of a PNG file: ${image}")
    endif()
    set(shot ${SCREENSHOTS}/${CMAKE_MATCH_1})
    if(NOT EXISTS ${shot})
        message(FATAL_ERROR "${image} is not in the tree: no ${shot}")
    endif()
    file(READ ${shot} signature HEX LIMIT 8)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "${shot} is not a PNG file")
    endif()
endforeach()
