#pragma once
// The whole game over the project's scene data, headless, for the benchmarks that time real
// scenes: the game's behaviours, a memory store and one scene loaded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_platform.h"
#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "engine/store/Store.h"
#include "foundation/Keys.h"
#include "game/Game.h"
#include "harness/Bot.h"

namespace bench {

// The game's classes and scene data, read once for every world of the process.
struct GameData {
    engine::Registry registry;
    std::unique_ptr<engine::SceneLibrary> library;
    GameData() {
        game::definition(FLIPWALL_SOURCE_DIR "/scenes", "").registerBehaviours(registry);
        std::vector<engine::Problem> problems;
        library = engine::SceneLibrary::load(FLIPWALL_SOURCE_DIR "/scenes", registry, problems);
    }
    static const GameData& get() {
        static const GameData data;
        return data;
    }
};

struct GameWorld {
    BenchPlatform platform;
    std::unique_ptr<engine::Store> store = engine::makeMemoryStore();
    const engine::Registry& registry = GameData::get().registry;
    const engine::SceneLibrary& library = *GameData::get().library;
    std::unique_ptr<engine::Engine> engine;
    harness::Bot bot;
    bool playing;  // a run scene, which the bot plays

    // The game in `mode` from `level`, in `scene` (the menu past the first visit's tutorial).
    GameWorld(const std::string& scene, int mode, int level, std::uint32_t seed) : playing(scene != "menu") {
        if (!playing) store->setInt(keys::first, 1);
        store->setInt(keys::lvl_type, mode);
        store->setInt(keys::lvl_cur, level);
        engine = std::make_unique<engine::Engine>(platform, *store, registry, library, seed);
        engine->setGravity({9.81f, 0});
        engine->loadScene(scene);
    }
    // A run in `mode` from `level`: scene "1", or "timelaps" for the timer mode.
    GameWorld(int mode, int level, std::uint32_t seed)
        : GameWorld(mode == modes::timer ? "timelaps" : "1", mode, level, seed) {}

    void frame() {
        if (playing) bot.beforeFrame(*engine);
        engine->frame(1.0 / 60.0);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
};

}  // namespace bench
