# SPDX-License-Identifier: GPL-2.0-or-later
# The manual page's synopsis documents exactly the commands and options the
# program's own usage text lists, and --help and --version exactly where the
# program answers them.
#   PROGRAM  the program
#   PAGE     its manual page's source, named after the program
get_filename_component(name ${PAGE} NAME_WE)
string(REPLACE "-" "\\\\-" pageName "${name}")

# The synopsis: from its heading to the next one. Each form starts with
# ".B name" and, unless it is the form without a command, the command's word.
file(STRINGS ${PAGE} lines)
set(inSynopsis OFF)
set(documented)
set(documentedOptions)
foreach(line IN LISTS lines)
    if(line MATCHES "^\\.SH ")
        set(inSynopsis OFF)
        if(line STREQUAL ".SH SYNOPSIS")
            set(inSynopsis ON)
        endif()
        continue()
    endif()
    if(NOT inSynopsis)
        continue()
    endif()
    if(line MATCHES "^\\.B ${pageName} ([^ ]+)")
        string(REPLACE "\\-" "-" command "${CMAKE_MATCH_1}")
        list(APPEND documented ${command})
    endif()
    string(REPLACE "\\-" "-" line "${line}")
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${line}")
    list(APPEND documentedOptions ${options})
endforeach()

execute_process(COMMAND ${PROGRAM} --help
    RESULT_VARIABLE rc OUTPUT_VARIABLE usage ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${rc}): ${err}")
endif()
# "usage: merlox-usb-sim serve ... | log [--clear] | plug ID": a command
# follows the program's name or a bar.
string(REGEX MATCHALL "(${name}|\\|) +[a-z][a-z-]*" listed "${usage}")
list(TRANSFORM listed REPLACE "^(${name}|\\|) +" "")
string(REGEX MATCHALL "--[a-z][a-z-]*" listedOptions "${usage}")
list(APPEND listed --help)
list(APPEND listedOptions --help)
execute_process(COMMAND ${PROGRAM} --version
    RESULT_VARIABLE rc OUTPUT_VARIABLE version ERROR_QUIET TIMEOUT 30)
if(rc EQUAL 0 AND version MATCHES "^${name} [0-9]")
    list(APPEND listed --version)
    list(APPEND listedOptions --version)
endif()

foreach(set documented listed documentedOptions listedOptions)
    list(REMOVE_DUPLICATES ${set})
    list(SORT ${set})
endforeach()
if(NOT documented STREQUAL listed OR NOT documentedOptions STREQUAL listedOptions)
    message(FATAL_ERROR "the manual page documents: ${documented}; options ${documentedOptions}\n"
                        "the program lists: ${listed}; options ${listedOptions}")
endif()
