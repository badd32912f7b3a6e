# The game's version, kept here and nowhere else (semantic versioning: MAJOR.MINOR.PATCH).
# The normal, browser and fuzz builds read it from here; the program, the menu, the page, the
# Debian package, the man page and the AppStream metainfo all take it from what this writes.
set(FLIPWALL_VERSION 1.0.0)

# The header game/Version.h for `target`, generated into the build folder.
function(flipwall_version_header target)
  set(dir "${CMAKE_BINARY_DIR}/generated")
  configure_file("${FLIPWALL_ROOT}/game/Version.h.in" "${dir}/game/Version.h" @ONLY)
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
