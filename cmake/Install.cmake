# The installed desktop game (`cmake --install`, and the Debian package that tools/release
# makes from it), under the install prefix:
#   games/flipwall                             the binary
#   share/games/flipwall/scenes, config/       its data, which the binary finds relative to
#                                              itself (app/DataFolder.h): a moved install works
#   share/applications/ID.desktop              the desktop entry
#   share/metainfo/ID.metainfo.xml             the AppStream metainfo
#   share/icons/hicolor/NxN/apps/ID.png        the icon at 48, 64, 128, 256 and 512 px, painted
#                                              from the scene data by game/Icon
#   share/man/man6/flipwall.6                  the manual page
# The build folder keeps the same data in data/ (links to the source's scenes/ and config/),
# so the binary it builds runs in place; no source path is compiled into the binary.

set(FLIPWALL_INSTALL_BINDIR games CACHE STRING "the binary's folder, relative to the install prefix")
set(FLIPWALL_INSTALL_DATADIR share/games/flipwall CACHE STRING "the data's folder, relative to the install prefix")
set(FLIPWALL_HOMEPAGE "https://flipwall.example.com/" CACHE STRING
    "the game's web site: the AppStream homepage and the base of its screenshot addresses")
# The desktop entry's, the icon's and the AppStream component's id (reverse DNS of the home page).
set(FLIPWALL_APP_ID com.example.flipwall)
foreach(dir FLIPWALL_INSTALL_BINDIR FLIPWALL_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix, so that a moved install works")
  endif()
endforeach()

# This release's date, from its entry in CHANGELOG.md ("## [1.0.0] - 2027-01-03"): a version
# without an entry is not released.
file(STRINGS "${CMAKE_SOURCE_DIR}/CHANGELOG.md" release_heading REGEX "^## \\[${FLIPWALL_VERSION}\\] - ")
string(REGEX MATCH "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" FLIPWALL_RELEASE_DATE "${release_heading}")
if(NOT FLIPWALL_RELEASE_DATE)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${FLIPWALL_VERSION}] - YYYY-MM-DD\" for this version")
endif()

# The binary finds its data by this path from its own folder.
file(RELATIVE_PATH data_from_binary "/prefix/${FLIPWALL_INSTALL_BINDIR}" "/prefix/${FLIPWALL_INSTALL_DATADIR}")
target_sources(flipwall PRIVATE app/DataFolder.cpp)
target_compile_definitions(flipwall PRIVATE FLIPWALL_DATA_FROM_BINARY="${data_from_binary}")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/data")
foreach(dir scenes config)
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${dir}" "${CMAKE_BINARY_DIR}/data/${dir}" SYMBOLIC)
endforeach()

# The icons, painted when the scene data changes.
set(icons "${CMAKE_BINARY_DIR}/icons")
set(icon_files "")
foreach(size 48 64 128 256 512)
  list(APPEND icon_files "${icons}/hicolor/${size}x${size}/apps/${FLIPWALL_APP_ID}.png")
endforeach()
file(GLOB_RECURSE scene_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/scenes/*.json")
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND flipwall_page_assets --desktop ${FLIPWALL_APP_ID} "${CMAKE_SOURCE_DIR}/scenes" "${icons}"
  DEPENDS flipwall_page_assets ${scene_files}
  COMMENT "Painting the desktop icons")
add_custom_target(flipwall_icons ALL DEPENDS ${icon_files})

# The desktop entry, the metainfo and the manual page, with this version.
set(packaging "${CMAKE_BINARY_DIR}/packaging")
configure_file(packaging/flipwall.desktop.in "${packaging}/${FLIPWALL_APP_ID}.desktop" @ONLY)
configure_file(packaging/flipwall.metainfo.xml.in "${packaging}/${FLIPWALL_APP_ID}.metainfo.xml" @ONLY)
configure_file(packaging/flipwall.6.in "${packaging}/flipwall.6" @ONLY)

install(TARGETS flipwall RUNTIME DESTINATION "${FLIPWALL_INSTALL_BINDIR}")
install(DIRECTORY scenes config DESTINATION "${FLIPWALL_INSTALL_DATADIR}")
install(FILES "${packaging}/${FLIPWALL_APP_ID}.desktop" DESTINATION share/applications)
install(FILES "${packaging}/${FLIPWALL_APP_ID}.metainfo.xml" DESTINATION share/metainfo)
install(DIRECTORY "${icons}/hicolor" DESTINATION share/icons)
install(FILES "${packaging}/flipwall.6" DESTINATION share/man/man6)
