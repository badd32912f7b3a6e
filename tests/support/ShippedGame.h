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

struct ShippedGame {
    TestPlatform platform;
    std::unique_ptr<engine::Store> store = engine::makeMemoryStore();
    engine::Registry registry;
    std::unique_ptr<engine::SceneLibrary> library;
    std::unique_ptr<engine::Engine> engine;

    explicit ShippedGame(const std::string& scene) {
        game::definition(kShippedScenes, "").registerBehaviours(registry);
        std::vector<engine::Problem> problems;
        library = engine::SceneLibrary::load(kShippedScenes, registry, problems);
        for (const auto& p : problems) ADD_FAILURE() << p.text();
        store->setInt(keys::first, 1);
        store->setInt(keys::lvl_type, 1);
        store->setInt(keys::lvl_cur, 1);
        engine = std::make_unique<engine::Engine>(platform, *store, registry, *library, 3);
        engine->loadScene(scene);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60);
    }
};

}  // namespace testing_support
