# SPDX-License-Identifier: GPL-2.0-or-later
# Package builds compile and link with the flags the distribution builds its
# own packages with, as dpkg-buildflags gives them with every hardening
# feature on: fortified functions, the stack protector, relro and bind-now
# (Debian's compiler makes programs position-independent on its own).
# Developers' builds keep their own flags: fortification wants optimisation,
# which the sanitizer builds go without, and it gets in the way of the
# sanitizers' own checks of the same functions.
option(MERLOX_DPKG_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags (package builds)" OFF)
if(NOT MERLOX_DPKG_BUILDFLAGS)
    return()
endif()
if(MERLOX_SANITIZE OR MERLOX_FUZZ)
    message(FATAL_ERROR "MERLOX_DPKG_BUILDFLAGS is for package builds; "
        "turn it off for the sanitizer and fuzz builds")
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
# A packager's own DEB_BUILD_MAINT_OPTIONS come after ours and win. Run from
# the source tree, the flags map its paths to "." in the debug information,
# so that the same sources give the same package wherever they are built.
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE dpkg${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
message(STATUS "Package build flags: ${dpkgCPPFLAGS} ${dpkgCXXFLAGS}; linker: ${dpkgLDFLAGS}")

string(APPEND CMAKE_CXX_FLAGS " ${dpkgCPPFLAGS} ${dpkgCXXFLAGS}")
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${dpkgLDFLAGS}")
endforeach()
