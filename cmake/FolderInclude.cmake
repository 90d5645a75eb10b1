# SPDX-License-Identifier: GPL-2.0-or-later
# Headers are included by their path from the tree's top, "platform/Event.h".
# No target gets the whole tree as an include folder: a folder's headers are
# reachable only through the target that owns the folder, which publishes a
# root holding one link named like the folder. A target that does not link
# the owner cannot include them.

# Makes the current folder's headers includable by TARGET under SCOPE
# (PUBLIC for a library, PRIVATE for a program or a test, INTERFACE for a
# header-only target).
function(merlox_folder_include target scope)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} ${scope} ${root})
endfunction()
