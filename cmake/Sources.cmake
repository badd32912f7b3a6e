# Every source of the engine, the game and the front ends' libraries, by folder, relative to
# the repository's root. CMakeLists.txt makes one library of each list, and every build (the
# desktop's, the sanitized one, the fuzz targets', the browser's) links those libraries; a new
# file is added here. The test programs list their own files (tests/Tests.cmake).

# The engine: our own small 2D platform layer, in wings. It knows nothing of the game.
set(FLIPWALL_ENGINE_CORE     # scene objects, behaviours, messages, the frame, references
    engine/core/Assets.cpp engine/core/Behaviour.cpp engine/core/Engine.cpp engine/core/Format.cpp
    engine/core/Math.cpp engine/core/NameTable.cpp engine/core/SceneObject.cpp engine/core/SceneSource.cpp
    engine/core/Sink.cpp)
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
    game/Game.cpp game/Icon.cpp game/PlatformReactions.cpp game/Replays.cpp game/Scores.cpp game/SceneChecks.cpp)

# The test and scripting drivers (the bot, random taps, the statistics): native builds only, the
# browser's page leaves them out.
set(FLIPWALL_HARNESS harness/Bot.cpp harness/Drivers.cpp harness/RandomTaps.cpp harness/Stats.cpp)

# The desktop front end (the executable adds app/main.cpp), and the PNG writer it shares with
# the page's icon painter.
set(FLIPWALL_DESKTOP
    app/Desktop.cpp app/OffscreenFrontend.cpp app/SdlFrontend.cpp app/SdlAudio.cpp app/SdlRumble.cpp app/TtfText.cpp
    app/WindowCover.cpp)
set(FLIPWALL_PNG app/Png.cpp)

# The browser build's plain C++ parts, which the desktop tests check too, and the page's own
# (its host, canvas, sound and storage over the browser; web/Web.cmake adds the data).
set(FLIPWALL_WEB_PORTABLE web/WebStore.cpp web/WebReplays.cpp web/FloatChars.cpp web/EmbeddedScenes.cpp)
set(FLIPWALL_WEB_PAGE
    web/main_web.cpp web/WebHost.cpp web/Canvas.cpp web/WebAudio.cpp web/LocalStorage.cpp web/AdNetworkMemory.cpp)

# Google Benchmark's programs.
set(FLIPWALL_BENCH
    bench/engine_bench.cpp bench/frame_bench.cpp bench/physics_bench.cpp bench/raster_bench.cpp
    bench/replay_bench.cpp bench/run_bench.cpp bench/store_bench.cpp bench/synth_bench.cpp)
