# SPDX-License-Identifier: GPL-2.0-or-later
# Formats a manual page with every groff warning on, and reads its NAME
# section the way mandb does for whatis and apropos.
#   PAGE     the page's source
#   GROFF    the groff program
#   LEXGROG  the lexgrog program (from man-db)
execute_process(
    COMMAND ${GROFF} -man -t -K utf8 -z -wall ${PAGE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff (${rc}) on ${PAGE}:\n${out}${err}")
endif()

get_filename_component(program ${PAGE} NAME_WE)
execute_process(
    COMMAND ${LEXGROG} ${PAGE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES ": \"${program} - [^\n]+\"")
    message(FATAL_ERROR "lexgrog (${rc}) finds no whatis line for ${program} in ${PAGE}:\n${out}${err}")
endif()
