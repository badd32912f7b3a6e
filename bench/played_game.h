#pragma once
// The shipped game as the benchmarks play it, assembled as every program assembles it
// (engine::HeadlessGame over game::definition: its services, gravity, configuration hook and
// start-up scene) on the benchmarks' platform with a memory store: a scene in a mode from a
// level, the menu past the first visit's tutorial, and in a run the bot playing.
#include <cstdint>
#include <string>

#include "bench/bench_platform.h"
#include "engine/runner/HeadlessGame.h"
#include "foundation/Keys.h"
#include "game/Game.h"
#include "harness/Bot.h"

namespace bench {

struct PlayedGame {
    BenchPlatform platform;
    engine::HeadlessGame game;
    engine::Engine* engine;  // the game's
    engine::Store* store;
    harness::Bot bot;
    bool playing;  // a run scene, which the bot plays

    // `scene` in `mode` from `level`, once the start-up scene has handed over to it.
    PlayedGame(const std::string& scene, int mode, int level, std::uint32_t seed)
        : game(game::definition(FLIPWALL_SOURCE_DIR "/scenes", ""), platform,
               {seed,
                scene,
                {{keys::first, scene == "menu" ? 1 : 0}, {keys::lvl_type, mode}, {keys::lvl_cur, level}},
                nullptr,
                nullptr,
                nullptr}),
          engine(&game.engine()),
          store(&game.store()),
          playing(scene != "menu") {
        game.frames(1);
    }
    // A run in `mode` from `level`: scene "1", or "timelaps" for the timer mode.
    PlayedGame(int mode, int level, std::uint32_t seed)
        : PlayedGame(mode == modes::timer ? "timelaps" : "1", mode, level, seed) {}

    void frame() {
        if (playing) bot.beforeFrame(*engine);
        game.frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
};

}  // namespace bench
