# The GoogleTest suite (ctest), in two programs:
# - flipwall_engine_tests: the engine's wings, linked with the engine alone (no game, no SDL);
#   a wing's own tests may look at its detail/ (flipwall_sees_wing_detail);
# - flipwall_tests: the game's subsystems, the desktop build, the hardening checks, and the
#   browser build's portable parts (web/tests).
find_package(GTest CONFIG REQUIRED)
include(GoogleTest)

# Lets a test program include the private headers of one engine wing.
function(flipwall_sees_wing_detail target wing)
  target_include_directories(${target} PRIVATE "${FLIPWALL_INCLUDE_TREES}/engine-private/${wing}")
endfunction()

add_executable(flipwall_engine_tests
  tests/engine/drawlist_test.cpp tests/engine/engine_test.cpp tests/engine/format_test.cpp
  tests/engine/frame_painter_test.cpp tests/engine/frontend_test.cpp tests/engine/math_test.cpp tests/engine/name_table_test.cpp
  tests/engine/physics_test.cpp
  tests/engine/native_host_test.cpp tests/engine/raster_test.cpp tests/engine/replay_test.cpp tests/engine/runner_test.cpp
  tests/engine/scene_data_test.cpp
  tests/engine/session_test.cpp tests/engine/sink_test.cpp tests/engine/store_test.cpp tests/engine/synth_test.cpp)
target_link_libraries(flipwall_engine_tests PRIVATE flipwall_engine GTest::gtest_main GTest::gmock SQLite::SQLite3)
flipwall_sees(flipwall_engine_tests PRIVATE tests)
flipwall_sees_wing_detail(flipwall_engine_tests store)
# The runner's tests drive it end to end through the game's program, over their own scenes.
target_compile_definitions(flipwall_engine_tests PRIVATE
    FLIPWALL_BIN="$<TARGET_FILE:flipwall>"
    FLIPWALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(flipwall_engine_tests flipwall)
gtest_discover_tests(flipwall_engine_tests DISCOVERY_TIMEOUT 60)

add_executable(flipwall_tests
  tests/game/ad_cards_test.cpp tests/game/ads_channel_test.cpp tests/game/ads_pacing_test.cpp tests/game/counts_test.cpp tests/game/decorations_test.cpp tests/game/icon_test.cpp
  tests/game/menu_class_test.cpp tests/game/menu_controller_test.cpp tests/game/menu_game_test.cpp
  tests/game/look_test.cpp tests/game/painted_scenes_test.cpp tests/game/menu_gifts_test.cpp tests/game/menu_leaderboard_test.cpp tests/game/menu_music_test.cpp
  tests/game/menu_scene_checks_test.cpp tests/game/menu_shop_test.cpp tests/game/music_test.cpp
  tests/game/platform_reactions_test.cpp tests/game/replay_runs_test.cpp tests/game/replay_watch_test.cpp tests/game/run_colors_test.cpp
  tests/game/run_game_test.cpp tests/game/run_generator_test.cpp tests/game/run_hero_test.cpp
  tests/game/run_laser_test.cpp tests/game/run_track_test.cpp
  tests/app/desktop_test.cpp tests/app/menu_captions_test.cpp
  tests/hardening/stats_test.cpp tests/hardening/store_actions_test.cpp tests/hardening/store_copies_test.cpp
  tests/hardening/low_memory_test.cpp tests/hardening/store_disk_test.cpp tests/hardening/store_files_test.cpp
  web/tests/embedded_scenes_test.cpp web/tests/float_chars_test.cpp web/tests/web_ads_test.cpp
  web/tests/web_store_test.cpp)
target_link_libraries(flipwall_tests PRIVATE flipwall_game flipwall_harness flipwall_desktop flipwall_web_portable GTest::gtest_main
                      GTest::gmock box2d::box2d SQLite::SQLite3)
flipwall_sees(flipwall_tests PRIVATE tests)
target_compile_definitions(flipwall_tests PRIVATE
    FLIPWALL_BIN="$<TARGET_FILE:flipwall>"
    FLIPWALL_FLOOR_BIN="$<TARGET_FILE:flipwall_floor>"
    FLIPWALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(flipwall_tests flipwall flipwall_floor)
gtest_discover_tests(flipwall_tests DISCOVERY_TIMEOUT 60)
# The test programs' own sources carry line tables only (-g1: file and line in a backtrace or a
# debugger, no variables) outside Debug builds: full debug information of GoogleTest's macros
# is most of their compile time. The libraries they test keep the build's own flags.
foreach(program flipwall_engine_tests flipwall_tests)
  target_compile_options(${program} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-g1>)
endforeach()
include(tests/hardening/hardening.cmake)
include(tests/release/release.cmake)

# The walls between the wings hold: a wrong #include breaks the build. Each case compiles one
# line against what a target may see and passes when the compiler cannot find that header.
set(FLIPWALL_WALLS "${CMAKE_BINARY_DIR}/include-walls")
function(flipwall_include_wall name header)
  file(CONFIGURE OUTPUT "${FLIPWALL_WALLS}/${name}.cpp" CONTENT "#include \"${header}\"\n")
  add_library(wall_${name} OBJECT EXCLUDE_FROM_ALL "${FLIPWALL_WALLS}/${name}.cpp")
  target_link_libraries(wall_${name} PRIVATE ${ARGN})
  add_test(NAME include_wall.${name} COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target wall_${name})
  set_tests_properties(include_wall.${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${header}: No such file|'${header}' file not found"
    RESOURCE_LOCK include_walls)
endfunction()
flipwall_include_wall(core_sees_no_data engine/data/SceneData.h flipwall_core)
flipwall_include_wall(core_sees_no_store engine/store/Store.h flipwall_core)
flipwall_include_wall(engine_sees_no_game foundation/Names.h flipwall_runner)
flipwall_include_wall(game_sees_no_wing_detail engine/store/detail/SqliteStore.h flipwall_game)
flipwall_include_wall(engine_tests_see_no_game game/Game.h flipwall_engine)
flipwall_include_wall(game_sees_no_harness harness/Bot.h flipwall_game)
