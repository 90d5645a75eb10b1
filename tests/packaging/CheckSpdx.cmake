# SPDX-License-Identifier: GPL-2.0-or-later
# Every source, build and script file of the tree names its licence in an
# SPDX line near its top.
#   ROOT  the source tree
file(GLOB_RECURSE files RELATIVE ${ROOT}
    ${ROOT}/*.cpp ${ROOT}/*.h ${ROOT}/*.py ${ROOT}/*.sh ${ROOT}/*.cmake ${ROOT}/CMakeLists.txt ${ROOT}/*.1 ${ROOT}/.ci/*)
set(missing)
foreach(file IN LISTS files)
    if(file MATCHES "^build")
        continue()
    endif()
    file(STRINGS ${ROOT}/${file} head LIMIT_COUNT 3)
    if(NOT head MATCHES "SPDX-License-Identifier: GPL-2.0-or-later")
        list(APPEND missing ${file})
    endif()
endforeach()
if(missing)
    list(JOIN missing "\n  " missingText)
    message(FATAL_ERROR "no SPDX licence line in the first three lines of:\n  ${missingText}")
endif()
