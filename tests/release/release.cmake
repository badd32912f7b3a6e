# The installed game (cmake/Install.cmake), as tests: installed under a prefix, moved, and run
# from another folder (tests/release/installed_game_test.sh). Not in a sanitized build: its
# reports name the source files, so its binary names the source folder, which an installed
# game must not; the release is the plain build.
if(NOT FLIPWALL_SANITIZE)
  add_test(NAME release.installed_game
           COMMAND ${CMAKE_SOURCE_DIR}/tests/release/installed_game_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
                   ${FLIPWALL_VERSION})
endif()
