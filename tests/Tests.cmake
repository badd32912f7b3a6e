# The GoogleTest suite (ctest), by what it tests: the engine's wings, the game's subsystems,
# the desktop build, the hardening checks; the browser build's portable parts too (web/tests).
find_package(GTest CONFIG REQUIRED)
include(GoogleTest)
add_executable(flipwall_tests
  tests/engine/drawlist_test.cpp tests/engine/engine_test.cpp tests/engine/format_test.cpp
  tests/engine/frame_painter_test.cpp tests/engine/frontend_test.cpp tests/engine/name_table_test.cpp tests/engine/physics_test.cpp
  tests/engine/native_host_test.cpp tests/engine/raster_test.cpp tests/engine/replay_test.cpp tests/engine/runner_test.cpp
  tests/engine/scene_data_test.cpp
  tests/engine/session_test.cpp tests/engine/sink_test.cpp tests/engine/store_test.cpp tests/engine/synth_test.cpp
  tests/game/ad_cards_test.cpp tests/game/ads_channel_test.cpp tests/game/ads_pacing_test.cpp tests/game/counts_test.cpp tests/game/decorations_test.cpp tests/game/icon_test.cpp
  tests/game/menu_class_test.cpp tests/game/menu_controller_test.cpp tests/game/menu_game_test.cpp
  tests/game/look_test.cpp tests/game/painted_scenes_test.cpp tests/game/menu_gifts_test.cpp tests/game/menu_leaderboard_test.cpp tests/game/menu_music_test.cpp
  tests/game/menu_scene_checks_test.cpp tests/game/menu_shop_test.cpp tests/game/music_test.cpp
  tests/game/platform_reactions_test.cpp tests/game/replay_runs_test.cpp tests/game/replay_watch_test.cpp tests/game/run_colors_test.cpp
  tests/game/run_game_test.cpp tests/game/run_generator_test.cpp tests/game/run_hero_test.cpp
  tests/game/run_laser_test.cpp tests/game/run_track_test.cpp
  tests/app/desktop_test.cpp tests/app/menu_captions_test.cpp app/TtfText.cpp
  tests/hardening/stats_test.cpp tests/hardening/store_actions_test.cpp tests/hardening/store_copies_test.cpp
  tests/hardening/low_memory_test.cpp tests/hardening/store_disk_test.cpp tests/hardening/store_files_test.cpp
  web/tests/embedded_scenes_test.cpp web/tests/float_chars_test.cpp web/tests/web_ads_test.cpp
  web/tests/web_store_test.cpp
  web/WebStore.cpp web/WebReplays.cpp web/FloatChars.cpp web/EmbeddedScenes.cpp)
target_link_libraries(flipwall_tests PRIVATE flipwall_game GTest::gtest_main GTest::gmock box2d::box2d SQLite::SQLite3
                      ZLIB::ZLIB SDL2::SDL2 SDL2_ttf::SDL2_ttf)
target_compile_definitions(flipwall_tests PRIVATE
    FLIPWALL_BIN="$<TARGET_FILE:flipwall>"
    FLIPWALL_FLOOR_BIN="$<TARGET_FILE:flipwall_floor>"
    FLIPWALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(flipwall_tests flipwall flipwall_floor)
gtest_discover_tests(flipwall_tests DISCOVERY_TIMEOUT 60)
include(tests/hardening/hardening.cmake)
include(tests/release/release.cmake)
