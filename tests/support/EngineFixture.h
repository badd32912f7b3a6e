#pragma once
// A small engine over in-memory scene data, for tests of the engine's semantics and of
// single behaviours.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "engine/store/Store.h"

namespace testing_support {

class TestPlatform : public engine::Platform {
public:
    std::vector<std::string> logLines;
    std::vector<std::string> links;
    std::vector<int> vibrations;  // milliseconds of each buzz
    bool quitAllowed = true;
    std::string language = "English";
    engine::DateTime start{2026, 12, 23, 10, 0, 0};
    void log(std::string_view line) override { logLines.emplace_back(line); }
    void openLink(std::string_view url) override { links.emplace_back(url); }
    std::string systemLanguage() override { return language; }
    engine::DateTime startDateTime() override { return start; }
    engine::Vec2 screenSize() override { return {450, 800}; }
    void vibrate(int milliseconds) override { vibrations.push_back(milliseconds); }
    bool canQuit() override { return quitAllowed; }
};

// Builds a library from JSON and an engine over it. `registerFn` registers the classes.
struct EngineFixture {
    TestPlatform platform;
    std::unique_ptr<engine::Store> store = engine::makeMemoryStore();
    engine::Registry registry;
    std::unique_ptr<engine::SceneLibrary> library;
    std::unique_ptr<engine::Engine> engine;

    template <class RegisterFn>
    void build(RegisterFn registerFn, const std::vector<std::pair<std::string, nlohmann::json>>& scenes,
               const std::vector<std::pair<std::string, nlohmann::json>>& templates = {},
               const nlohmann::json& pictures = nlohmann::json::object(),
               const nlohmann::json& clips = nlohmann::json::object(), std::uint32_t seed = 1) {
        registerFn(registry);
        std::vector<std::string> names;
        for (const auto& s : scenes) names.push_back(s.first);
        std::vector<engine::Problem> problems;
        library = engine::SceneLibrary::fromJson(names, scenes, templates, pictures, clips, registry, problems);
        for (const auto& p : problems) ADD_FAILURE() << p.text();
        startEngine(seed);
    }
    // The engine over the platform, store, registry and library as they now stand.
    void startEngine(std::uint32_t seed) {
        engine = std::make_unique<engine::Engine>(platform, *store, registry, *library, seed);
    }

    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) engine->frame(dt);
    }
    engine::SceneObject& obj(const std::string& name) {
        engine::Ref r = engine->find(name);
        if (!r) throw std::runtime_error("no object " + name);
        return *r;
    }
};

}  // namespace testing_support
