# The browser build's part of the CMake project (configured by web/build through emcmake):
# Box2D compiled from Debian's source, nlohmann-json's headers, the compile and link settings
# of the page's module, and flipwall_add_web_page() for the page itself.

set(FLIPWALL_BOX2D_SOURCE "" CACHE PATH "Box2D 2.4.1 source tree (Debian's, from apt-get source box2d)")
set(FLIPWALL_CHECKED_DATA_HASH "" CACHE FILEPATH
    "The scene data's hash from the desktop's check of it (web/build: flipwall_page_assets --data-hash)")
if(NOT EXISTS "${FLIPWALL_BOX2D_SOURCE}/src/CMakeLists.txt")
  message(FATAL_ERROR "FLIPWALL_BOX2D_SOURCE must name Box2D's source tree; web/build fetches it")
endif()

# Smallest code: the page is downloaded on a phone. Exceptions stay on (the engine's
# missing-object stop is one), as WebAssembly's own exception handling: no JavaScript
# trampoline around every call that may throw (every phone browser since 2022 has it: Chrome
# 95, Safari 15.2, Firefox 100). The whole program is optimised at link time, so that code
# no page path reaches is left out across files.
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG")
add_compile_options(-fwasm-exceptions -flto)
add_link_options(-fwasm-exceptions -flto)

set(BOX2D_BUILD_UNIT_TESTS OFF CACHE BOOL "" FORCE)
set(BOX2D_BUILD_TESTBED OFF CACHE BOOL "" FORCE)
set(BOX2D_BUILD_DOCS OFF CACHE BOOL "" FORCE)
add_subdirectory("${FLIPWALL_BOX2D_SOURCE}" box2d EXCLUDE_FROM_ALL)
target_compile_options(box2d PRIVATE -w)
add_library(box2d::box2d ALIAS box2d)

# Debian's nlohmann-json is header-only; only its own folder is put on the include path (not
# /usr/include, whose C library headers are not the browser's).
find_path(FLIPWALL_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT FLIPWALL_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
set(FLIPWALL_WEB_INCLUDE "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${FLIPWALL_WEB_INCLUDE}")
if(NOT EXISTS "${FLIPWALL_WEB_INCLUDE}/nlohmann")
  file(CREATE_LINK "${FLIPWALL_NLOHMANN_INCLUDE}/nlohmann" "${FLIPWALL_WEB_INCLUDE}/nlohmann" SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${FLIPWALL_WEB_INCLUDE}")

# Every source of ours sees the floating-point <charconv> the browser's C++ library lacks.
add_compile_options(-include "${CMAKE_SOURCE_DIR}/web/CharconvCompat.h")

function(flipwall_add_web_page)
  # The scene and config texts, compiled in.
  file(GLOB_RECURSE data CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/scenes/*.json" "${CMAKE_SOURCE_DIR}/config/*.json")
  # With the data's hash from the desktop's check of the same files (web/build writes it), the
  # page trusts the data as checked and parses each scene only when it is first built.
  set(generated "${CMAKE_BINARY_DIR}/web_data.cpp")
  set(hash_depends "")
  if(FLIPWALL_CHECKED_DATA_HASH)
    set(hash_depends "${FLIPWALL_CHECKED_DATA_HASH}")
  endif()
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${CMAKE_COMMAND}" -DROOT=${CMAKE_SOURCE_DIR} -DOUT=${generated} -DHASH_FILE=${FLIPWALL_CHECKED_DATA_HASH}
            -P "${CMAKE_SOURCE_DIR}/web/EmbedData.cmake"
    DEPENDS ${data} ${hash_depends} "${CMAKE_SOURCE_DIR}/web/EmbedData.cmake" "${CMAKE_SOURCE_DIR}/web/compact_json.py"
    COMMENT "Embedding the scene data")

  # The page's module, and the same module with its functions' names kept for web/size-report
  # (built only when asked for): both link the same objects.
  add_library(flipwall_web_objects OBJECT ${FLIPWALL_WEB_PAGE} "${generated}")
  target_link_libraries(flipwall_web_objects PUBLIC flipwall_game flipwall_web_portable)
  # The game's data folders, as named among the files compiled in.
  target_compile_definitions(flipwall_web_objects PRIVATE FLIPWALL_SCENES_DIR="scenes"
                                                          FLIPWALL_CONFIG_FILE="config/flipwall.json")
  set(page_js "${CMAKE_SOURCE_DIR}/web/page.js")
  set(link_options
    -sENVIRONMENT=web
    -sFILESYSTEM=0
    -sMALLOC=emmalloc
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=16777216
    -sTEXTDECODER=2
    -sEXPORTED_FUNCTIONS=_main
    # Binaryen's size passes run until they gain nothing more (about 2 KB after gzip).
    -sBINARYEN_EXTRA_PASSES=--converge
    "--post-js=${page_js}")

  add_executable(flipwall_web $<TARGET_OBJECTS:flipwall_web_objects>)
  target_link_libraries(flipwall_web PRIVATE flipwall_game flipwall_web_portable)
  set_target_properties(flipwall_web PROPERTIES OUTPUT_NAME flipwall SUFFIX ".js")
  target_link_options(flipwall_web PRIVATE ${link_options})
  set_property(TARGET flipwall_web APPEND PROPERTY LINK_DEPENDS "${page_js}")
  # The page, with the game's version in its about line.
  configure_file("${CMAKE_SOURCE_DIR}/web/index.html" "${CMAKE_BINARY_DIR}/index.html" @ONLY)

  add_executable(flipwall_web_named EXCLUDE_FROM_ALL $<TARGET_OBJECTS:flipwall_web_objects>)
  target_link_libraries(flipwall_web_named PRIVATE flipwall_game flipwall_web_portable)
  set_target_properties(flipwall_web_named PROPERTIES OUTPUT_NAME flipwall-named SUFFIX ".js")
  target_link_options(flipwall_web_named PRIVATE ${link_options} --profiling-funcs)
  set_property(TARGET flipwall_web_named APPEND PROPERTY LINK_DEPENDS "${page_js}")
endfunction()
