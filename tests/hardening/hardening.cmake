# Hardening checks that run as plain tests (included from tests/Tests.cmake):
# - every fuzz target replayed over its regression cases and its corpus, built with this
#   compiler and without libFuzzer (the fuzzing itself: tools/fuzz);
# - a short crash campaign (tools/crash-campaign) and a soak of an hour of game time in this
#   build (tools/soak; the sanitizer soak is the long run of the README).
foreach(target flags replay scene store template)
  set(source ${CMAKE_SOURCE_DIR}/fuzz/targets/${target}.cpp)
  add_executable(fuzz_replay_${target} ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE flipwall_game flipwall_harness)
  target_compile_definitions(fuzz_replay_${target} PRIVATE FLIPWALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME fuzz_replay.${target}
           COMMAND fuzz_replay_${target} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target}
                   ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
endforeach()

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME hardening.crash_campaign
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/crash-campaign 12 --max-delay 0.6
                   --bin $<TARGET_FILE:flipwall>)
  add_test(NAME hardening.soak
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/soak --minutes 60 --bin $<TARGET_FILE:flipwall>)
  set_tests_properties(hardening.crash_campaign hardening.soak PROPERTIES TIMEOUT 300)
  # The longest test starts first, so that a parallel ctest does not wait for it alone at the
  # end (ctest knows no test's cost before a first run in the build folder has measured it).
  set_tests_properties(hardening.soak PROPERTIES COST 1000)
else()
  message(WARNING "python3 not found: the crash campaign and soak tests are left out")
endif()
