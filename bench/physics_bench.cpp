// One physics step of the corridor scene, on raw Box2D and through the engine's wrapper,
// so the cost the wrapper adds on top of Box2D shows.
#include "bench/bench_scenes.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <numbers>

namespace bench {

std::vector<CorridorBox> corridorBoxes() {
    std::vector<CorridorBox> boxes;
    for (int i = 0; i < 25; ++i) {
        boxes.push_back({-2.5f, float(i), 0.5f, 0.5f, 0});
        boxes.push_back({2.5f, float(i), 0.5f, 0.5f, 0});
    }
    // Ledges alternate sides from y = 3 (right) up to y = 21 (left). The angle turns
    // anticlockwise, so +15 on the right lifts the end by the wall and lowers the inner one. About
    // 0.2 is left beside the wall, too narrow for a ball 0.5 across.
    for (int i = 0; i < 10; ++i) {
        const bool right = i % 2 == 0;
        boxes.push_back({right ? 1.2f : -1.2f, 3.0f + 2.0f * i, 0.6f, 0.1f, right ? 15.0f : -15.0f});
    }
    return boxes;
}

// All start above the top ledge and at least 0.6 apart in x, more than their 0.5 diameter, so none
// overlap at the start.
std::vector<CorridorBall> corridorBalls() {
    return {
        {-1.5f, 22.0f, 0.25f}, {-0.8f, 22.5f, 0.25f}, {0.3f, 23.0f, 0.25f}, {1.0f, 23.5f, 0.25f}, {1.6f, 24.0f, 0.25f}};
}

}  // namespace bench

void buildBarePhysicsScene(b2World& world) {
    world.SetGravity({0, bench::kCorridorGravity});
    for (const bench::CorridorBox& b : bench::corridorBoxes()) {
        b2BodyDef bd;
        bd.position = {b.x, b.y};
        // Box2D takes radians: 15 degrees becomes about 0.262.
        bd.angle = b.angleDeg * std::numbers::pi_v<float> / 180.0f;
        b2PolygonShape shape;
        shape.SetAsBox(b.halfWidth, b.halfHeight);
        b2FixtureDef fd;
        // CreateFixture clones the shape, so a local one is enough.
        fd.shape = &shape;
        fd.friction = bench::kCorridorFriction;
        // A body definition is static unless told otherwise, so the boxes need no type or density.
        world.CreateBody(&bd)->CreateFixture(&fd);
    }
    for (const bench::CorridorBall& b : bench::corridorBalls()) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position = {b.x, b.y};
        b2CircleShape shape;
        shape.m_radius = b.radius;
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 1;
        fd.friction = bench::kCorridorFriction;
        fd.restitution = bench::kCorridorBallRestitution;
        world.CreateBody(&bd)->CreateFixture(&fd);
    }
}

namespace {

constexpr float kStep = 1.0f / 60.0f;

struct BareBall {
    b2Body* body;
    b2Vec2 start;
};

// Must run before the first step, because the present positions become the respawn points. The
// world still owns the bodies, so the pointers are good only while it lives.
std::vector<BareBall> bareBalls(b2World& world) {
    std::vector<BareBall> balls;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) balls.push_back({b, b->GetPosition()});
    return balls;
}

void BM_BarePhysicsStep(benchmark::State& state) {
    b2World world({0, 0});
    buildBarePhysicsScene(world);
    const std::vector<BareBall> balls = bareBalls(world);
    int respawns = 0;
    for (auto _ : state) {
        // 8 velocity and 3 position iterations.
        world.Step(kStep, 8, 3);
        for (const BareBall& ball : balls) {
            if (ball.body->GetPosition().y >= bench::kCorridorBottom) continue;
            // Moving a body leaves its velocity alone; without the reset below, a ball would
            // restart at the speed it fell out with.
            ball.body->SetTransform(ball.start, 0);
            ball.body->SetLinearVelocity({0, 0});
            ++respawns;
        }
    }
    state.counters["bodies"] = world.GetBodyCount();
    // The total is divided by the iterations: 30 respawns in 3000 steps show as 0.01. Comparing it
    // with the wrapper's figure tells whether both runs did similar work.
    state.counters["respawns"] = benchmark::Counter(respawns, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BarePhysicsStep);

namespace physics = engine::physics;

physics::Collider benchCollider(physics::Shape shape, float restitution) {
    physics::Collider c;
    c.shape = std::move(shape);
    c.friction = bench::kCorridorFriction;
    c.restitution = restitution;
    return c;
}

// The same step through the wrapper, reading each ball's pose back as the engine does
// after every step.
void BM_WrapperPhysicsStep(benchmark::State& state) {
    physics::World world;
    world.setGravity({0, bench::kCorridorGravity});
    for (const bench::CorridorBox& b : bench::corridorBoxes()) {
        physics::Shape shape;
        shape.kind = physics::Shape::Kind::Box;
        // The wrapper's box size is the full extent, so the half sizes are doubled: a wall box of
        // 0.5 becomes 1.
        shape.size = {2 * b.halfWidth, 2 * b.halfHeight};
        // The angle goes in as degrees here, and restitution 0 matches the Box2D default that the
        // bare boxes keep.
        world.createBody({}, {benchCollider(shape, 0)}, {{b.x, b.y}, b.angleDeg, {1, 1}});
    }
    struct Ball {
        physics::BodyId id;
        physics::Pose start;
    };
    std::vector<Ball> balls;
    for (const bench::CorridorBall& b : bench::corridorBalls()) {
        physics::Shape shape;
        shape.kind = physics::Shape::Kind::Circle;
        shape.radius = b.radius;
        physics::BodyDef def;
        def.type = physics::BodyType::Dynamic;
        const physics::Pose start{{b.x, b.y}, 0, {1, 1}};
        // The pose that places the ball is also kept as its respawn point.
        balls.push_back({world.createBody(def, {benchCollider(shape, bench::kCorridorBallRestitution)}, start), start});
    }
    std::vector<physics::ContactBegin> begins;
    int respawns = 0;
    for (auto _ : state) {
        // Emptied before each step so contacts can't pile up over the run; clear() keeps the
        // capacity, so the buffer is reused.
        begins.clear();
        world.step(kStep, begins);
        for (const Ball& ball : balls) {
            // Every ball's pose is read each step, fallen or not, so that the read is part of the
            // measured cost. The respawn is timed too, as in the bare benchmark.
            if (world.pose(ball.id).position.y >= bench::kCorridorBottom) continue;
            world.setPose(ball.id, ball.start);
            world.setVelocity(ball.id, {0, 0});
            ++respawns;
        }
    }
    state.counters["bodies"] = double(world.bodyCount());
    state.counters["respawns"] = benchmark::Counter(respawns, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WrapperPhysicsStep);

}  // namespace
