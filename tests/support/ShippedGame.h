#pragma once
// The game over its own scene data, headless, one scene loaded: the registry of every
// behaviour, the shipped scenes, a memory store past the first visit's tutorial, in the
// normal mode from level 1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/data/SceneData.h"
#include "foundation/Keys.h"
#include "game/Game.h"
#include "tests/support/EngineFixture.h"

namespace testing_support {

inline const std::string kShippedScenes = FLIPWALL_SOURCE_DIR "/scenes";

// Registers every behaviour of the game and loads the shipped scenes into `f`; the engine is
// the caller's to start (EngineFixture::startEngine) once its platform and store are set up.
inline void loadShippedScenes(EngineFixture& f) {
    game::definition(kShippedScenes, "").registerBehaviours(f.registry);
    std::vector<engine::Problem> problems;
    f.library = engine::SceneLibrary::load(kShippedScenes, f.registry, problems);
    for (const auto& p : problems) ADD_FAILURE() << p.text();
}

struct ShippedGame : EngineFixture {
    explicit ShippedGame(const std::string& scene) {
        loadShippedScenes(*this);
        store->setInt(keys::first, 1);
        store->setInt(keys::lvl_type, 1);
        store->setInt(keys::lvl_cur, 1);
        startEngine(3);
        engine->loadScene(scene);
    }
};

}  // namespace testing_support
