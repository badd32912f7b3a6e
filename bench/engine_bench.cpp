// One engine frame of a synthetic scene: 60 static and 5 dynamic bodies and 100 behaviours
// that find by name, broadcast and spawn, against the bare Box2D step of the same bodies.
//
//   build/flipwall_bench --benchmark_filter='BM_EngineFrame|BM_BarePhysicsStep$'
//       BM_EngineFrame: the finders look their objects up by interned names (engine::Name),
//       the way a behaviour writes a look-up it makes every frame. BM_EngineFrameFindByText:
//       the same frame with every look-up by plain text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_platform.h"
#include "bench/bench_scenes.h"
#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "engine/store/Store.h"

namespace {

using bench::BenchPlatform;

// Finds an object by name every frame and reads its position.
class Finder : public engine::Behaviour {
public:
    std::string lookFor;
    float sum = 0;
    static void describe(engine::ClassBuilder<Finder>& c) { c.field("lookFor", &Finder::lookFor); }
    void awake() override { name_ = engine::Name(lookFor); }
    void update() override { sum += (byText ? engine().find(lookFor) : engine().find(name_))->position().y; }
    static inline bool byText = false;

private:
    engine::Name name_;
};

// Broadcasts a message with a float to a small subtree every frame.
class Broadcaster : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<Broadcaster>&) {}
    void update() override {
        const engine::Ref to = Finder::byText ? engine().find("receivers") : engine().find(receivers_);
        engine().broadcast(*to, "Ping", 1.5f);
    }

private:
    engine::Name receivers_{"receivers"};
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

// Puts its ball back at the top once it has fallen out of the corridor, as the bare physics
// benchmark does.
class Keeper : public engine::Behaviour {
public:
    engine::Vec3 home;
    static void describe(engine::ClassBuilder<Keeper>& c) { c.field("home", &Keeper::home); }
    void update() override {
        if (object().position().y < bench::kCorridorBottom) object().setPosition(home);
    }
};

void registerBench(engine::Registry& r) {
    r.add<Keeper>("Keeper");
    r.add<Finder>("Finder");
    r.add<Broadcaster>("Broadcaster");
    r.add<Receiver>("Receiver");
    r.add<Spawner>("Spawner");
}

nlohmann::json benchScene() {
    using nlohmann::json;
    json objects = json::array();
    objects.push_back({{"name", "Main Camera"}, {"camera", {{"size", 8}, {"main", true}}}});
    // The same bodies as the bare physics benchmark: 60 static boxes and 5 balls.
    int i = 0;
    for (const auto& b : bench::corridorBoxes()) {
        objects.push_back({{"name", "box " + std::to_string(i++)},
                           {"position", {b.x, b.y}},
                           {"rotation", b.angleDeg},
                           {"colliders",
                            {{{"shape", "box"},
                              {"size", {2 * b.halfWidth, 2 * b.halfHeight}},
                              {"friction", bench::kCorridorFriction}}}}});
    }
    i = 0;
    for (const auto& b : bench::corridorBalls()) {
        objects.push_back({{"name", "ball " + std::to_string(i++)},
                           {"position", {b.x, b.y}},
                           {"body", {{"type", "dynamic"}}},
                           {"colliders",
                            {{{"shape", "circle"},
                              {"radius", b.radius},
                              {"friction", bench::kCorridorFriction},
                              {"restitution", bench::kCorridorBallRestitution}}}},
                           {"behaviours", {{{"class", "Keeper"}, {"fields", {{"home", {b.x, b.y, 0}}}}}}}});
    }
    json receivers = {{"name", "receivers"},
                      {"behaviours", {{{"class", "Receiver"}}}},
                      {"children",
                       {{{"name", "r1"}, {"behaviours", {{{"class", "Receiver"}}}}},
                        {{"name", "r2"}, {"behaviours", {{{"class", "Receiver"}}}}}}}};
    objects.push_back(receivers);
    // 100 behaviours in all: the 5 keepers, 84 finders, 10 broadcasters and 1 spawner.
    json workers = {{"name", "workers"}, {"behaviours", json::array()}};
    for (int k = 0; k < 84; ++k)
        workers["behaviours"].push_back(
            {{"class", "Finder"}, {"fields", {{"lookFor", "box " + std::to_string(k % 60)}}}});
    for (int k = 0; k < 10; ++k) workers["behaviours"].push_back({{"class", "Broadcaster"}});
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
        nlohmann::json effect = {
            {"name", "Effect"}, {"sprite", {{"color", {1, 1, 0}}}}, {"children", {{{"name", "spark"}}}}};
        library =
            engine::SceneLibrary::fromJson({"bench"}, {{"bench", benchScene()}}, {{"Effect", effect}},
                                           nlohmann::json::object(), nlohmann::json::object(), registry, problems);
        engine = std::make_unique<engine::Engine>(platform, *store, registry, *library, 1);
        engine->setGravity({0, bench::kCorridorGravity});
        engine->loadScene(0);
        engine->frame(1.0 / 60);
    }
};

void BM_EngineFrame(benchmark::State& state) {
    Finder::byText = false;
    BenchWorld w;
    for (auto _ : state) w.engine->frame(1.0 / 60);
    state.counters["objects"] = static_cast<double>(w.engine->liveObjects());
}
BENCHMARK(BM_EngineFrame);

void BM_EngineFrameFindByText(benchmark::State& state) {
    Finder::byText = true;
    BenchWorld w;
    for (auto _ : state) w.engine->frame(1.0 / 60);
}
BENCHMARK(BM_EngineFrameFindByText);

}  // namespace
