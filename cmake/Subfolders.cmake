# SPDX-License-Identifier: GPL-2.0-or-later
# merlox_add_subfolders(): adds every subfolder of the current source folder
# that holds a CMakeLists.txt, in name order; each registers its own targets.
function(merlox_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
