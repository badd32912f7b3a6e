# What each target may include. The repository root is no target's include path: every
# target sees only the folders it names and the public headers of the libraries it links, so a
# wrong #include breaks the build instead of passing by convention.
#
# The trees live in the build folder (include/) and hold symbolic links to the sources, so an
# #include keeps its spelling from the root ("engine/core/Engine.h", "run/Control.h"):
# - an engine wing's public tree links each header of engine/<wing>/ (its detail/ left out);
#   its private tree, seen by the wing's own sources alone, links the whole folder;
# - a folder of the game, the front ends or the tests is one tree that links the folder.
# A header added to a wing is picked up at the next build (the glob is checked every build).

set(FLIPWALL_INCLUDE_TREES "${CMAKE_BINARY_DIR}/include")

# The tree that shows one folder of the project (and nothing else) to the targets that see it.
function(flipwall_folder_tree out folder)
  set(tree "${FLIPWALL_INCLUDE_TREES}/folders/${folder}")
  if(NOT IS_SYMLINK "${tree}/${folder}")
    get_filename_component(parent "${tree}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${FLIPWALL_ROOT}/${folder}" "${tree}/${folder}" SYMBOLIC)
  endif()
  set(${out} "${tree}" PARENT_SCOPE)
endfunction()

# flipwall_sees(TARGET PUBLIC|PRIVATE|INTERFACE folder...): the target (and, when public, what
# links it) may include the headers of these folders.
function(flipwall_sees target scope)
  foreach(folder ${ARGN})
    flipwall_folder_tree(tree "${folder}")
    target_include_directories(${target} ${scope} "${tree}")
  endforeach()
endfunction()

# flipwall_wing(NAME SOURCES file... [USES wing-or-library...] [PRIVATE library...])
# The engine wing engine/NAME as the library flipwall_NAME: its sources see the whole wing;
# what links it sees the wing's public headers, and through USES those of the wings (and
# libraries) its public headers build on.
function(flipwall_wing wing)
  cmake_parse_arguments(PARSE_ARGV 1 W "" "" "SOURCES;USES;PRIVATE")
  set(target flipwall_${wing})
  add_library(${target} STATIC ${W_SOURCES})
  set(dir "${FLIPWALL_ROOT}/engine/${wing}")
  set(public "${FLIPWALL_INCLUDE_TREES}/engine-public/${wing}")
  set(private "${FLIPWALL_INCLUDE_TREES}/engine-private/${wing}")
  # Made anew at every configure, so a header removed from the wing is gone from the tree too
  # (the removal takes the links only, never what they point at).
  file(REMOVE_RECURSE "${public}")
  file(MAKE_DIRECTORY "${public}/engine/${wing}" "${private}/engine")
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*.h")
  foreach(header ${headers})
    file(CREATE_LINK "${dir}/${header}" "${public}/engine/${wing}/${header}" SYMBOLIC)
  endforeach()
  if(NOT IS_SYMLINK "${private}/engine/${wing}")
    file(CREATE_LINK "${dir}" "${private}/engine/${wing}" SYMBOLIC)
  endif()
  target_include_directories(${target} PRIVATE "${private}" PUBLIC "${public}")
  target_link_libraries(${target} PUBLIC ${W_USES} PRIVATE ${W_PRIVATE})
endfunction()
