// One engine frame of a synthetic scene: 60 static and 5 dynamic bodies and 100 behaviours
// that find by name, broadcast and spawn, against the bare Box2D step of the same bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/SceneData.h"

namespace {

struct BenchPlatform : engine::Platform {
    void log(std::string_view) override {}
    void openLink(std::string_view) override {}
    std::string systemLanguage() override { return "English"; }
    engine::DateTime startDateTime() override { return {}; }
    engine::Vec2 screenSize() override { return {450, 800}; }
};

// Finds an object by name every frame and reads its position.
class Finder : public engine::Behaviour {
public:
    std::string lookFor;
    float sum = 0;
    static void describe(engine::ClassBuilder<Finder>& c) { c.field("lookFor", &Finder::lookFor); }
    void update() override { sum += engine().find(lookFor)->position().y; }
};

// Broadcasts a message with a float to a small subtree every frame.
class Broadcaster : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<Broadcaster>&) {}
    void update() override { engine().broadcast(*engine().find("receivers"), "Ping", 1.5f); }
};

class Receiver : public engine::Behaviour {
public:
    float got = 0;
    static void describe(engine::ClassBuilder<Receiver>& c) { c.handler("Ping", &Receiver::Ping); }
    void Ping(float v) { got += v; }
};

// Spawns one copy of a template every frame and destroys it at the end of the frame.
class Spawner : public engine::Behaviour {
public:
    engine::Template effect;
    static void describe(engine::ClassBuilder<Spawner>& c) { c.field("effect", &Spawner::effect); }
    void update() override {
        engine::Ref r = engine().spawn(effect, {0, 1, 0}, engine::Quat{});
        engine().destroy(*r);
    }
};

void registerBench(engine::Registry& r) {
    r.add<Finder>("Finder");
    r.add<Broadcaster>("Broadcaster");
    r.add<Receiver>("Receiver");
    r.add<Spawner>("Spawner");
}

nlohmann::json box(const std::string& name, float x, float y, float w, float h) {
    return {{"name", name}, {"position", {x, y}}, {"colliders", {{{"shape", "box"}, {"size", {w, h}}}}}};
}

nlohmann::json benchScene() {
    using nlohmann::json;
    json objects = json::array();
    objects.push_back({{"name", "Main Camera"}, {"camera", {{"size", 8}, {"main", true}}}});
    // The same corridor as the bare physics benchmark: 60 static boxes.
    for (int i = 0; i < 30; ++i) {
        objects.push_back(box("wall L " + std::to_string(i), -2.5f, static_cast<float>(i), 0.5f, 1));
        objects.push_back(box("wall R " + std::to_string(i), 2.5f, static_cast<float>(i), 0.5f, 1));
    }
    for (int i = 0; i < 5; ++i) {
        objects.push_back({{"name", "ball " + std::to_string(i)},
                           {"position", {-1.0f + 0.5f * i, 2.0f + 3.0f * i}},
                           {"body", {{"type", "dynamic"}, {"fixed_rotation", true}}},
                           {"colliders", {{{"shape", "circle"}, {"radius", 0.25}}}}});
    }
    json receivers = {{"name", "receivers"},
                      {"behaviours", {{{"class", "Receiver"}}}},
                      {"children", {{{"name", "r1"}, {"behaviours", {{{"class", "Receiver"}}}}},
                                    {{"name", "r2"}, {"behaviours", {{{"class", "Receiver"}}}}}}}};
    objects.push_back(receivers);
    // 100 behaviours: 89 finders, 10 broadcasters, 1 spawner.
    json workers = {{"name", "workers"}, {"behaviours", json::array()}};
    for (int i = 0; i < 89; ++i)
        workers["behaviours"].push_back({{"class", "Finder"}, {"fields", {{"lookFor", "wall L " + std::to_string(i % 30)}}}});
    for (int i = 0; i < 10; ++i) workers["behaviours"].push_back({{"class", "Broadcaster"}});
    workers["behaviours"].push_back({{"class", "Spawner"}, {"fields", {{"effect", "Effect"}}}});
    objects.push_back(workers);
    return {{"objects", objects}};
}

struct BenchWorld {
    BenchPlatform platform;
    std::unique_ptr<engine::Store> store = engine::makeMemoryStore();
    engine::Registry registry;
    std::unique_ptr<engine::SceneLibrary> library;
    std::unique_ptr<engine::Engine> engine;
    BenchWorld() {
        registerBench(registry);
        std::vector<engine::Problem> problems;
        nlohmann::json effect = {{"name", "Effect"}, {"sprite", {{"color", {1, 1, 0}}}}, {"children", {{{"name", "spark"}}}}};
        library = engine::SceneLibrary::fromJson({"bench"}, {{"bench", benchScene()}}, {{"Effect", effect}},
                                                 nlohmann::json::object(), nlohmann::json::object(), registry, problems);
        engine = std::make_unique<engine::Engine>(platform, *store, registry, *library, 1);
        engine->setGravity({9.81f, 0});
        engine->loadScene(0);
        engine->frame(1.0 / 60);
    }
};

void BM_EngineFrame(benchmark::State& state) {
    BenchWorld w;
    for (auto _ : state) {
        w.engine->frame(1.0 / 60);
        // Keep the balls bouncing between the walls, as the hero does.
        if (w.engine->frameCount() % 30 == 0) w.engine->setGravity({-w.engine->gravity().x, 0});
    }
    state.counters["objects"] = static_cast<double>(w.engine->objectCount());
}
BENCHMARK(BM_EngineFrame);

// The physics step alone of the same world, inside the engine's world.
void BM_EngineWorldPhysicsStepOnly(benchmark::State& state) {
    BenchWorld w;
    std::vector<engine::physics::ContactBegin> contacts;
    int n = 0;
    for (auto _ : state) {
        w.engine->physicsWorld().step(1.0f / 60, contacts);
        contacts.clear();
        if (++n % 30 == 0) w.engine->setGravity({-w.engine->gravity().x, 0});
    }
}
BENCHMARK(BM_EngineWorldPhysicsStepOnly);

}  // namespace
