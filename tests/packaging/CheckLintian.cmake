# SPDX-License-Identifier: GPL-2.0-or-later
# Runs lintian on the package the packaging.deb test built: no error and no
# warning, and none of the notes about stripping. A tree configured with
# MERLOX_DPKG_BUILDFLAGS must also draw no note about hardening.
#   DEB_DIR   where packaging.deb left the package
#   LINTIAN   the lintian program
#   HARDENED  whether the tree was built with the package build flags
file(GLOB deb ${DEB_DIR}/*.deb)
list(LENGTH deb found)
if(NOT found EQUAL 1)
    message(FATAL_ERROR "expected one package in ${DEB_DIR}, found: ${deb}")
endif()

# --display-info shows the notes as well; the overrides are in the package,
# each with its reason. The tags are judged here, so lintian's exit status
# only says whether it ran.
execute_process(COMMAND ${LINTIAN} --display-info --tag-display-limit 0 --fail-on none ${deb}
    RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian did not run (${rc}):\n${err}")
endif()

set(refused "^[EW]: |: binary-has-unneeded-section |: unstripped-binary-or-object ")
if(HARDENED)
    string(APPEND refused "|: hardening-")
endif()
string(REPLACE "\n" ";" lines "${report}")
set(faults)
foreach(line IN LISTS lines)
    if(line MATCHES "${refused}")
        list(APPEND faults "${line}")
    endif()
endforeach()
if(faults)
    list(JOIN faults "\n  " faultText)
    message(FATAL_ERROR "lintian on ${deb}:\n  ${faultText}\nfull report:\n${report}")
endif()
message(STATUS "lintian on ${deb}:\n${report}")
