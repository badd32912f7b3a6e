# Every source of the engine and the game, by folder, relative to FLIPWALL_ROOT. The normal
# build (CMakeLists.txt), the browser build (web/Web.cmake) and the fuzz build
# (fuzz/CMakeLists.txt) all compile these lists; a new file is added here.

# The engine: our own small 2D platform layer, in wings. It knows nothing of the game.
set(FLIPWALL_ENGINE_CORE     # scene objects, behaviours, messages, the frame, references
    engine/core/Assets.cpp engine/core/Behaviour.cpp engine/core/Engine.cpp engine/core/Format.cpp
    engine/core/Math.cpp engine/core/NameTable.cpp engine/core/SceneObject.cpp engine/core/Sink.cpp)
set(FLIPWALL_ENGINE_PHYSICS  # Box2D behind the engine's bodies and contacts
    engine/physics/Physics.cpp)
set(FLIPWALL_ENGINE_DATA     # scene, template, picture and clip files
    engine/data/SceneData.cpp engine/data/SceneBuilder.cpp engine/data/TemplateSpawns.cpp)
set(FLIPWALL_ENGINE_DRAW     # the frame as shapes, its composition, and the software painter
    engine/draw/DrawList.cpp engine/draw/Compose.cpp engine/draw/FramePainter.cpp engine/draw/Raster.cpp
    engine/draw/ShapeMasks.cpp engine/draw/Damage.cpp)
set(FLIPWALL_ENGINE_AUDIO    # the synthesiser and the mixer
    engine/audio/Synth.cpp engine/audio/AudioMixer.cpp)
set(FLIPWALL_ENGINE_RUNNER   # the command line: flags, dumps, the start-up, the frame loop's driver
    engine/runner/Runner.cpp engine/runner/Session.cpp engine/runner/Locale.cpp)
set(FLIPWALL_ENGINE_REPLAY   # replays: their compact form and code
    engine/replay/Controls.cpp engine/replay/Ghost.cpp engine/replay/Player.cpp engine/replay/Recorder.cpp
    engine/replay/Replay.cpp engine/replay/Shelf.cpp
    engine/replay/StoreTap.cpp)
set(FLIPWALL_ENGINE_NATIVE   # the desktop machine as the runner's host (native builds)
    engine/runner/NativeHost.cpp engine/runner/HeadlessGame.cpp)
set(FLIPWALL_ENGINE_STORE    # the store interface's memory backend (every build)
    engine/store/MemoryStore.cpp)
set(FLIPWALL_ENGINE_SQLITE   # the SQLite backend and the store's opening (native builds)
    engine/store/Store.cpp engine/store/StoreFile.cpp engine/store/SqliteStore.cpp engine/store/Sqlite.cpp
    engine/store/Faults.cpp)
set(FLIPWALL_ENGINE_SOURCES
    ${FLIPWALL_ENGINE_CORE} ${FLIPWALL_ENGINE_PHYSICS} ${FLIPWALL_ENGINE_DATA} ${FLIPWALL_ENGINE_DRAW}
    ${FLIPWALL_ENGINE_AUDIO} ${FLIPWALL_ENGINE_RUNNER} ${FLIPWALL_ENGINE_REPLAY} ${FLIPWALL_ENGINE_STORE})

# The game: behaviours of every subsystem, written on the engine only.
set(FLIPWALL_GAME_SOURCES
    foundation/Config.cpp
    run/Control.cpp run/Gener.cpp run/Ghost.cpp run/LaserGeneration.cpp run/LevelColors.cpp run/RunOverlays.cpp
    run/TrackElements.cpp
    run/Register.cpp run/RunSceneChecks.cpp
    menu/Gifts.cpp menu/HeroShop.cpp menu/Leaderboard.cpp menu/Links.cpp menu/MenuMain.cpp menu/Music.cpp
    menu/PlayerClass.cpp menu/PressLook.cpp menu/ReplayMenu.cpp menu/Register.cpp menu/MenuSceneChecks.cpp
    ads/AdChannel.cpp ads/Register.cpp ads/AdsSceneChecks.cpp
    ads/simulated/AdCards.cpp ads/simulated/SimulatedAdNetwork.cpp
    decorations/Fades.cpp decorations/HowToPlayDemo.cpp decorations/Movers.cpp decorations/ScaleWidth.cpp
    decorations/Scales.cpp
    decorations/Register.cpp
    harness/Bot.cpp harness/RandomTaps.cpp harness/Stats.cpp
    game/Game.cpp game/Icon.cpp game/PlatformReactions.cpp game/Replays.cpp game/Scores.cpp game/SceneChecks.cpp)

# Prefixes each list with FLIPWALL_ROOT (the fuzz build lives in a folder of its own).
function(flipwall_sources out)
  set(files)
  foreach(list ${ARGN})
    foreach(f ${${list}})
      list(APPEND files "${FLIPWALL_ROOT}/${f}")
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
