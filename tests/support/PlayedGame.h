#pragma once
// The shipped game over its own scene data, headless, assembled as every program assembles it
// (engine::HeadlessGame over game::definition: the game's services, gravity, configuration
// hook and start-up scene), on the tests' platform with a memory store. The start-up scene
// hands over to the scene asked for in the first frame, which the constructor runs: the scene
// is then loaded and its behaviours created, none started yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/runner/HeadlessGame.h"
#include "foundation/Keys.h"
#include "game/Game.h"
#include "tests/support/EngineFixture.h"

namespace testing_support {

inline const std::string kShippedScenes = FLIPWALL_SOURCE_DIR "/scenes";

// The shipped game's definition, without a configuration file.
inline engine::GameDefinition shippedGame() { return game::definition(kShippedScenes, ""); }

struct PlayedGame {
    struct Options {
        std::string scene = "menu";
        std::uint32_t seed = 1;
        // Past the first visit's tutorial, in the easy mode from level 1.
        std::vector<std::pair<std::string, std::int32_t>> ints = {
            {keys::first, 1}, {keys::lvl_type, 1}, {keys::lvl_cur, 1}};
        std::string language = "English";
        bool canQuit = true;
    };

    TestPlatform platform;
    engine::HeadlessGame game;
    engine::Engine* engine;  // the game's
    engine::Store* store;

    explicit PlayedGame(Options o)
        : platform(platformFor(o)),
          game(shippedGame(), platform, {o.seed, o.scene, o.ints, nullptr, nullptr, nullptr}),
          engine(&game.engine()),
          store(&game.store()) {
        frames(1);
        EXPECT_EQ(engine->sceneName(), o.scene) << "the start-up scene hands over to the scene asked for";
    }

    const engine::SceneLibrary& library() { return game.session().library(); }
    void frames(int n, double dt = 1.0 / 60.0) { game.frames(n, dt); }
    engine::SceneObject& obj(const std::string& name) {
        engine::Ref r = engine->find(name);
        if (!r) throw std::runtime_error("no object " + name);
        return *r;
    }

private:
    static TestPlatform platformFor(const Options& o) {
        TestPlatform p;
        p.language = o.language;
        p.quitAllowed = o.canQuit;
        return p;
    }
};

}  // namespace testing_support
