# SPDX-License-Identifier: GPL-2.0-or-later
# The commands the manual page's synopsis documents are exactly those the
# program's own usage text lists.
#   SIM   the merlox-usb-sim program
#   PAGE  its manual page's source
file(STRINGS ${PAGE} synopsis REGEX "^\\.B merlox\\\\-usb\\\\-sim ")
set(documented)
foreach(line IN LISTS synopsis)
    string(REGEX REPLACE "^\\.B merlox\\\\-usb\\\\-sim ([^ ]+).*" "\\1" command "${line}")
    string(REPLACE "\\-" "-" command "${command}")
    list(APPEND documented ${command})
endforeach()

execute_process(COMMAND ${SIM} --help
    RESULT_VARIABLE rc OUTPUT_VARIABLE usage ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SIM} --help failed (${rc}): ${err}")
endif()
# "usage: merlox-usb-sim serve ... | log [--clear] | plug ID": a command
# follows the program's name or a bar.
string(REGEX MATCHALL "(merlox-usb-sim|\\|) +[a-z][a-z-]*" listed "${usage}")
list(TRANSFORM listed REPLACE "^(merlox-usb-sim|\\|) +" "")
list(APPEND listed --help)

list(SORT documented)
list(SORT listed)
if(NOT documented STREQUAL listed)
    message(FATAL_ERROR "the manual page documents: ${documented}\nthe program lists: ${listed}")
endif()
