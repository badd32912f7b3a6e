/*
 * Drives the physics World through its public calls and checks what comes out: poses, velocities,
 * sleep state, contact begins, hit tests and outlines. Small helpers build shapes, colliders and
 * poses, and Sim pairs a World with the list that step fills with new contacts. A collider is told
 * apart by its owner pointer, for which the tests pass the address of a local char and compare it
 * with what hitTest and the contacts hand back. Expected positions follow from free fall and the
 * sizes given, so changing a size, a duration or gravity means working out the limits again.
 */
#include "engine/physics/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace engine::physics {
namespace {

// One fixed step in seconds. Loops that call step directly count in these, so 240 rounds are 4
// simulated seconds.
constexpr float kDt = 1.0f / 60.0f;

// The size is the full width and height, not half of it: a box of width 1 at x = 3 has its sides
// at 2.5 and 3.5.
Shape box(Vec2 size, Vec2 offset = {}, float angleDeg = 0) {
    Shape s;
    s.kind = Shape::Kind::Box;
    s.size = size;
    s.offset = offset;
    s.angleDeg = angleDeg;
    return s;
}

Shape circle(float radius, Vec2 offset = {}) {
    Shape s;
    s.kind = Shape::Kind::Circle;
    s.radius = radius;
    s.offset = offset;
    return s;
}

// Corners may be listed in either direction; the degenerate-geometry test passes a clockwise
// square and still gets its four corners back.
Shape polygon(std::vector<Vec2> points) {
    Shape s;
    s.kind = Shape::Kind::Polygon;
    s.points = std::move(points);
    return s;
}

// The order of the points matters here, since it decides which side of the chain is solid. With
// loop set the last point joins the first, so the first need not be repeated.
Shape chain(std::vector<Vec2> points, bool loop) {
    Shape s;
    s.kind = Shape::Kind::Chain;
    s.points = std::move(points);
    s.loop = loop;
    return s;
}

// The owner is an address used as an identity: hitTest returns it and ContactBegin carries it in a
// and b.
Collider collider(Shape shape, void* owner, int drawOrder = 0) {
    Collider c;
    c.shape = std::move(shape);
    c.owner = owner;
    c.drawOrder = drawOrder;
    return c;
}

Collider sensor(Shape shape, void* owner) {
    Collider c = collider(std::move(shape), owner);
    c.sensor = true;
    return c;
}

BodyDef bodyOf(BodyType type) {
    BodyDef d;
    d.type = type;
    return d;
}

Pose at(Vec2 position, Vec2 scale = {1, 1}) { return {position, 0, scale}; }

// begins gathers contacts over all the steps run so far, and run does not clear it. A test that
// wants just the later contacts has to empty it first.
struct Sim {
    World world;
    std::vector<ContactBegin> begins;

    BodyId add(BodyType type, Vec2 position, std::vector<Collider> colliders, Vec2 scale = {1, 1}) {
        return world.createBody(bodyOf(type), colliders, at(position, scale));
    }
    // The quotient is rounded because kDt is not exact in binary: 0.1 s must give 6 steps, and
    // cutting off a 5.9999 would lose one.
    void run(float seconds) {
        for (int i = 0; i < std::lround(seconds / kDt); ++i) world.step(kDt, begins);
    }
    // Counts a pair whichever way round it was reported, so tests do not depend on which collider
    // the world names first.
    int beginsBetween(const void* a, const void* b) const {
        int n = 0;
        for (const auto& c : begins) n += (c.a == a && c.b == b) || (c.a == b && c.b == a);
        return n;
    }
};

// Shoelace sum, positive when the corners run counter-clockwise with y up. For (0,0), (1,0), (1,1)
// the terms are 0, 1 and 0, which gives 0.5. No points give 0.
double signedArea(const std::vector<Vec2>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a / 2;
}

// --- A ball falling sideways onto a wall ---------------------------------------------

// A ball at the origin and a wall whose face is at x = 2, gravity pulling towards it.
class BallAgainstWall : public ::testing::Test {
protected:
    void SetUp() override { build(0); }

    // Puts in a fresh ball and wall; the first pair, built by SetUp, goes.
    void build(float restitution) {
        // On the call from SetUp both ids are still 0 and the world is empty, so this relies on
        // destroyBody ignoring an id it does not know.
        sim.world.destroyBody(ball);
        sim.world.destroyBody(wall);
        sim.world.setGravity({9.81f, 0});
        Collider b = collider(circle(0.5f), &ballOwner);
        // Just the ball gets the restitution; the wall keeps the collider's default.
        b.restitution = restitution;
        ball = sim.add(BodyType::Dynamic, {0, 0}, {b});
        // The wall is 1 wide and centred on x = 3, so its near side is at 2.5 and a ball of radius
        // 0.5 comes to rest with its centre at 2.
        wall = sim.add(BodyType::Static, {3, 0}, {collider(box({1, 10}), &wallOwner)});
    }

    float ballX() const { return sim.world.pose(ball).position.x; }

    Sim sim;
    // Only the addresses count, never the values. They are members so that they live as long as
    // the world that holds them.
    char ballOwner = 0, wallOwner = 0;
    BodyId ball = 0, wall = 0;
};

// The ball covers its 2 units in about 0.64 s, so most of the 4 seconds are left for it to settle
// and fall asleep.
TEST_F(BallAgainstWall, ComesToRestTouchingTheWallAndReportsTheContactOnce) {
    float leastXAfterTouch = 1e9f;
    for (int i = 0; i < 240; ++i) {
        sim.world.step(kDt, sim.begins);
        // begins stays non-empty from the first touch on, so this records how far back the ball
        // gets after hitting the wall. The approach from x = 0 must not count, as it would look
        // like a bounce.
        if (!sim.begins.empty()) leastXAfterTouch = std::min(leastXAfterTouch, ballX());
    }
    ASSERT_EQ(sim.begins.size(), 1u);
    EXPECT_EQ(sim.beginsBetween(&ballOwner, &wallOwner), 1);
    EXPECT_NEAR(ballX(), 2.0f, 0.02f);
    EXPECT_GT(leastXAfterTouch, 2.0f - 0.02f) << "restitution 0 must not bounce";
    EXPECT_NEAR(sim.world.velocity(ball).x, 0.0f, 1e-3f);
    EXPECT_FALSE(sim.world.isAwake(ball));
}

TEST_F(BallAgainstWall, RestitutionOfTheColliderMakesItBounce) {
    build(0.8f);
    float leastXAfterTouch = 1e9f;
    for (int i = 0; i < 120; ++i) {
        sim.world.step(kDt, sim.begins);
        if (!sim.begins.empty()) leastXAfterTouch = std::min(leastXAfterTouch, ballX());
    }
    // The ball arrives at about 6.3 units/s. Thrown back at 0.8 of that it climbs about 1.3 units,
    // to near x = 0.7, well past this limit. Without a touch the value would still be 1e9 and fail
    // here too.
    EXPECT_LT(leastXAfterTouch, 1.5f);
}

// A sleeping body is not simulated, so without the wake-up in setGravity the ball would hang at
// the wall. Half a second of the new pull takes it about 1.2 units, from 2 to near 0.8.
TEST_F(BallAgainstWall, FlippingGravityWakesTheSleepingBall) {
    sim.run(4);
    ASSERT_FALSE(sim.world.isAwake(ball));
    sim.world.setGravity({-9.81f, 0});
    EXPECT_EQ(sim.world.gravity().x, -9.81f);
    EXPECT_TRUE(sim.world.isAwake(ball));
    sim.run(0.5f);
    EXPECT_LT(ballX(), 1.0f);
}

TEST_F(BallAgainstWall, MovingTheStaticWallAwayWakesTheBallResting) {
    sim.run(4);
    ASSERT_FALSE(sim.world.isAwake(ball));
    sim.world.setPose(wall, at({10, 0}));
    sim.run(0.5f);
    EXPECT_GT(ballX(), 2.5f);
}

TEST_F(BallAgainstWall, AStaticBodyMovedOntoTheSleepingBallWakesItAndOneMovedElsewhereDoesNot) {
    char otherOwner = 0;
    const BodyId other = sim.add(BodyType::Static, {0, 20}, {collider(box({0.5f, 0.5f}), &otherOwner)});
    sim.run(4);
    ASSERT_FALSE(sim.world.isAwake(ball));
    // Still far from the ball at (2, 0), so it must sleep on; waking everything on any move would
    // fail here.
    sim.world.setPose(other, at({-5, 20}));
    EXPECT_FALSE(sim.world.isAwake(ball));
    // The small box now covers x from 1.55 to 2.05 and y from 0.15 to 0.65, which cuts into the
    // ball of radius 0.5 around (2, 0).
    sim.world.setPose(other, at({1.8f, 0.4f}));
    EXPECT_TRUE(sim.world.isAwake(ball));
    sim.run(0.1f);
    EXPECT_EQ(sim.beginsBetween(&ballOwner, &otherOwner), 1);
}

TEST_F(BallAgainstWall, ReposingTheWallKeepsTheContactGoingWhetherOrNotItsScaleChanges) {
    sim.run(2);
    ASSERT_EQ(sim.begins.size(), 1u);
    // Drops the first touch, so that anything found after the loops is a contact wrongly reported
    // anew.
    sim.begins.clear();
    for (int i = 0; i < 30; ++i) {
        // The pose is the one the wall already has; setting it again each step must not end the
        // contact and begin it afresh.
        sim.world.setPose(wall, at({3, 0}));
        sim.world.step(kDt, sim.begins);
    }
    // Growing taller rebuilds the wall's fixture while the ball keeps touching it.
    for (int i = 0; i < 30; ++i) {
        // Only y grows, from 1 to 1.29 at i = 29, so the side facing the ball stays at x = 2.5 and
        // the ball has no reason to move.
        sim.world.setPose(wall, at({3, 0}, {1, 1 + 0.01f * i}));
        sim.world.step(kDt, sim.begins);
    }
    EXPECT_TRUE(sim.begins.empty());
    EXPECT_NEAR(ballX(), 2.0f, 0.02f);
    EXPECT_NEAR(sim.world.pose(wall).scale.y, 1.29f, 1e-6f);

    // Leaving and coming back is a new contact.
    sim.world.setPose(ball, at({0, 0}));
    sim.run(1);
    // begins was empty just before the ball was put back at the origin, so this one contact comes
    // from the second fall.
    EXPECT_EQ(sim.beginsBetween(&ballOwner, &wallOwner), 1);
}

// --- Scaled and mirrored geometry -----------------------------------------------------

struct MirrorCase {
    std::string name;
    // Given unscaled; the scale below is applied by the world.
    Shape shape;
    Vec2 scale;
    Vec2 inside;                // inside the collider at `scale`
    std::vector<Vec2> outside;  // where a wrong mirror or scale would put it
};

const Shape kTriangle = polygon({{1, 0}, {3, 0}, {3, 2}});  // (2.5, 0.5) lies inside

// Each shape is scaled both at creation and by a later setPose, because the two must give the same
// geometry.
TEST(PhysicsScale, MirroredCollidersLandOnTheOtherSide) {
    // The outside points catch half-done mirroring. The rotated box moves its centre to (-2, 1)
    // and must turn to -30 degrees: (-2.69, 1.4) lies 0.8 along its long axis, while (-1.31, 1.4)
    // would be inside if the angle had stayed at +30. The circle's radius becomes 0.5 × 2 = 1, so
    // 0.9 above its centre is in and 1.1 is out.
    const MirrorCase cases[] = {
        {"box with offset, mirrored in x", box({1, 0.5f}, {2, 0.5f}), {-1, 1}, {-2, 0.5f}, {{2, 0.5f}, {-2, -0.5f}}},
        {"rotated box, mirrored in x",
         box({2, 0.4f}, {2, 1}, 30),
         {-1, 1},
         {-2.69f, 1.4f},
         {{2.69f, 1.4f}, {-1.31f, 1.4f}}},
        {"triangle, mirrored in x", kTriangle, {-1, 1}, {-2.5f, 0.5f}, {{2.5f, 0.5f}, {2.5f, -0.5f}}},
        {"triangle, mirrored in y", kTriangle, {1, -1}, {2.5f, -0.5f}, {{2.5f, 0.5f}, {-2.5f, -0.5f}}},
        {"triangle, mirrored in both", kTriangle, {-1, -1}, {-2.5f, -0.5f}, {{2.5f, 0.5f}, {-2.5f, 0.5f}}},
        {"triangle, stretched and mirrored", kTriangle, {-2, 1}, {-5, 0.5f}, {{5, 0.5f}, {-2.5f, 0.5f}}},
        {"circle takes the larger scale", circle(0.5f, {2, 0}), {-1, 2}, {-2, 0.9f}, {{2, 0}, {-2, 1.1f}}},
    };
    char owner = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool rebuilt : {false, true}) {
            SCOPED_TRACE(rebuilt ? "scaled by setPose" : "scaled at creation");
            World world;
            const BodyId id = world.createBody(bodyOf(BodyType::Static), {collider(c.shape, &owner)},
                                               at({0, 0}, rebuilt ? Vec2{1, 1} : c.scale));
            if (rebuilt) world.setPose(id, at({0, 0}, c.scale));
            EXPECT_EQ(world.hitTest(c.inside), &owner);
            for (const Vec2& p : c.outside) EXPECT_EQ(world.hitTest(p), nullptr) << p.x << "," << p.y;
            const auto outlines = world.outlines(id);
            ASSERT_EQ(outlines.size(), 1u);
            // Mirroring in one axis turns a counter-clockwise outline clockwise, so a positive
            // area shows that the corners were put back in order. Circles are left out of this
            // check.
            if (c.shape.kind != Shape::Kind::Circle) {
                EXPECT_GT(signedArea(outlines[0].points), 0);
            }
        }
    }
}

TEST(PhysicsScale, AnimatingTheScaleThroughZeroNeverBreaksAndHitTestsFollow) {
    char boxOwner = 0, roundOwner = 0, triangleOwner = 0, groundOwner = 0, ballOwner = 0;
    Sim sim;
    // The colliders have draw order 1 and the falling ball 0, so the ball cannot hide them from
    // the hit tests below when it passes over a tested point.
    const BodyId body =
        sim.add(BodyType::Kinematic, {0, 0},
                {collider(box({1, 1}, {1, 0}), &boxOwner, 1), collider(circle(0.3f, {-1, 0}), &roundOwner, 1),
                 collider(polygon({{0, 1}, {0.5f, 1}, {0.5f, 1.5f}}), &triangleOwner, 1),
                 collider(chain({{2, -1}, {-2, -1}}, false), &groundOwner, 1)});
    sim.add(BodyType::Dynamic, {0.9f, 1.2f}, {collider(circle(0.2f), &ballOwner)});

    std::vector<Vec2> scales;
    // Runs from 1 to -1 in steps of 0.02 and meets exactly 0 at i = 0.
    for (int i = 50; i >= -50; --i) scales.push_back({i / 50.0f, i / 50.0f});
    // Goes closely around zero on both sides, with both axes small and then one at a time, where
    // shapes become too thin to keep and must drop out without upsetting the step.
    for (float s : {1e-3f, 2e-4f, 1e-4f, 5e-5f, 0.0f, -5e-5f, -1e-4f, -1e-3f}) {
        scales.push_back({s, s});
        scales.push_back({s, 1});
        scales.push_back({1, s});
    }
    // Ends at an ordinary scale, so the colliders that vanished must have come back.
    scales.push_back({0.5f, 0.5f});

    for (const Vec2& s : scales) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        sim.world.setPose(body, at({0, 0}, s));
        sim.world.step(kDt, sim.begins);
        if (s.x == 0 || s.y == 0) {
            EXPECT_TRUE(sim.world.outlines(body).empty());
            EXPECT_NE(sim.world.hitTest({0, 0}), &boxOwner);
        } else if (std::abs(s.x) >= 0.1f && std::abs(s.y) >= 0.1f) {
            // The tested points scale along with the shapes, so a negative scale looks for the box
            // on the left and the circle on the right. Scales between 0 and 0.1 are stepped
            // through without these checks.
            EXPECT_EQ(sim.world.hitTest({s.x, 0}), &boxOwner);
            EXPECT_EQ(sim.world.hitTest({-s.x, 0}), &roundOwner);
            EXPECT_EQ(sim.world.hitTest({0.35f * s.x, 1.2f * s.y}), &triangleOwner);
            EXPECT_EQ(sim.world.outlines(body).size(), 4u);
        }
    }
}

struct DegenerateCase {
    std::string name;
    Shape shape;
    std::size_t corners;  // 0: no collider at all
};

// Unusable shapes must leave a body without that collider, not fail.
TEST(PhysicsScale, GeometryTooThinToHoldIsLeftOutAndDuplicatesAreMerged) {
    // The sliver's corners are at least 0.005 apart, so comparing neighbouring points would let it
    // through; its height of 1e-7 is what rules it out. Merging also covers the closing edge: the
    // loop that repeats its first point keeps 3 of its 4.
    const DegenerateCase cases[] = {
        {"collinear polygon", polygon({{0, 0}, {1, 0}, {2, 0}}), 0},
        {"polygon of one repeated point", polygon({{1, 1}, {1, 1}, {1, 1}}), 0},
        {"polygon of two points", polygon({{0, 0}, {1, 1}}), 0},
        {"box of no size", box({0, 0}), 0},
        {"box thinner than a millimetre", box({2, 0.001f}), 0},
        {"sliver whose corners are apart", polygon({{0, 0}, {0.01f, 0}, {0.005f, 1e-7f}}), 0},
        {"circle of no radius", circle(0), 0},
        {"chain of one repeated point", chain({{1, 1}, {1, 1}}, false), 0},
        {"loop of two points", chain({{0, 0}, {1, 0}}, true), 0},
        {"square with a repeated corner", polygon({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}), 4},
        {"square listed clockwise", polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 4},
        {"chain with a repeated point", chain({{3, 0}, {3, 0}, {0, 0}, {-3, 0}}, false), 3},
        {"loop closed on its first point", chain({{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true), 3},
    };
    char owner = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const BodyId id = world.createBody(bodyOf(BodyType::Dynamic), {collider(c.shape, &owner)}, at({0, 0}));
        std::vector<ContactBegin> begins;
        // Stepping matters for the cases with no collider left: a dynamic body without geometry
        // must get through the simulation too.
        world.step(kDt, begins);
        const auto outlines = world.outlines(id);
        if (c.corners == 0) {
            EXPECT_TRUE(outlines.empty());
        } else {
            ASSERT_EQ(outlines.size(), 1u);
            EXPECT_EQ(outlines[0].points.size(), c.corners);
        }
    }
}

// --- Hit tests --------------------------------------------------------------------------

struct Layer {
    Shape shape;
    int drawOrder;
    bool isSensor = false;
};

struct HitCase {
    std::string name;
    std::vector<Layer> layers;  // in creation order
    Vec2 point;
    // Where several layers tie, this is the one created last among those of the highest order.
    int expected;  // index into layers, -1 for none
};

TEST(PhysicsHitTest, TopmostDrawOrderWinsAndTiesGoToTheLastCreated) {
    const Shape square = box({2, 2});
    // Two cases place the point inside a shape's bounding box but outside the shape. The square
    // turned by 45 degrees reaches where |x| + |y| is at most 1.41, and 0.95 + 0.95 is 1.9; the
    // unit circle misses (0.9, 0.9), which is 1.27 from its centre. The square beneath must win
    // both times.
    const HitCase cases[] = {
        {"highest order wins", {{square, 0}, {square, 5}, {square, 2}}, {0.5f, 0.5f}, 1},
        {"tie goes to the later one", {{square, 3}, {square, 3}, {square, 1}}, {0, 0}, 1},
        {"all level: the last", {{square, 1}, {square, 1}, {square, 1}}, {0, 0}, 2},
        {"negative orders", {{square, -1}, {square, -5}}, {0, 0}, 0},
        {"sensors count", {{square, 0}, {square, 4, true}}, {0, 0}, 1},
        {"a rotated box's bounds are not the box", {{square, 0}, {box({2, 2}, {}, 45), 9}}, {0.95f, 0.95f}, 0},
        {"a circle's bounds are not the circle", {{square, 0}, {circle(1), 9}}, {0.9f, 0.9f}, 0},
        {"only the one under the point", {{box({1, 1}, {3, 0}), 9}, {square, 0}}, {0, 0}, 1},
        {"nothing there", {{square, 0}}, {5, 5}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ties must be settled the same way between bodies as between the colliders of one body.
        for (const bool oneBody : {false, true}) {
            SCOPED_TRACE(oneBody ? "colliders of one body" : "one body each");
            World world;
            // Sized once and never grown, so the element addresses used as owners stay valid.
            std::vector<char> owners(c.layers.size());
            std::vector<Collider> colliders;
            for (std::size_t i = 0; i < c.layers.size(); ++i) {
                Collider col = collider(c.layers[i].shape, &owners[i], c.layers[i].drawOrder);
                col.sensor = c.layers[i].isSensor;
                if (oneBody)
                    colliders.push_back(col);
                else
                    world.createBody(bodyOf(BodyType::Static), {col}, at({0, 0}));
            }
            // The world is never stepped, so this dynamic body stays at the origin.
            if (oneBody) world.createBody(bodyOf(BodyType::Dynamic), colliders, at({0, 0}));
            const void* want = c.expected < 0 ? nullptr : &owners[c.expected];
            EXPECT_EQ(world.hitTest(c.point), want);
        }
    }
}

TEST(PhysicsHitTest, SetDrawOrderLiftsEveryColliderOfTheBody) {
    World world;
    char under = 0, over = 0;
    const BodyId first =
        world.createBody(bodyOf(BodyType::Static),
                         {collider(box({1, 1}, {-1, 0}), &under), collider(box({1, 1}, {1, 0}), &under)}, at({0, 0}));
    world.createBody(bodyOf(BodyType::Static), {collider(box({4, 1}), &over)}, at({0, 0}));
    // Both bodies have order 0, so the slab created later wins at first. Without this the check
    // after setDrawOrder would prove nothing.
    ASSERT_EQ(world.hitTest({-1, 0}), &over);
    world.setDrawOrder(first, 1);
    EXPECT_EQ(world.hitTest({-1, 0}), &under);
    EXPECT_EQ(world.hitTest({1, 0}), &under);
    // The lifted boxes leave a gap from x = -0.5 to 0.5, where the slab is still the one hit.
    EXPECT_EQ(world.hitTest({0, 0}), &over);
}

TEST(PhysicsHitTest, FollowsABodyTheSimulationMoved) {
    Sim sim;
    char ballOwner = 0;
    const BodyId ball = sim.add(BodyType::Dynamic, {0, 0}, {collider(circle(0.5f), &ballOwner)});
    sim.run(1);
    const Vec2 p = sim.world.pose(ball).position;
    // Under the default gravity a second's fall is nearly 5 units. This makes sure the ball has
    // left the origin before the hit tests compare the new place with the old.
    ASSERT_LT(p.y, -4);
    EXPECT_EQ(sim.world.hitTest(p), &ballOwner);
    EXPECT_EQ(sim.world.hitTest({0, 0}), nullptr);
}

// --- Sensors ----------------------------------------------------------------------------

struct SensorCase {
    std::string name;
    BodyType moverType;
    Vec2 moverStart;
    bool moverIsSensor;
    bool targetIsSensor;
    int begins;
    // False just means that the fall is not checked, as for the static mover, which stays where it
    // is.
    bool passesThrough;
};

// A contact with a sensor on either side is reported once and has no effect on the motion. Two
// static bodies report none even though they overlap.
TEST(PhysicsSensor, ReportsContactsWithoutStoppingAnything) {
    const SensorCase cases[] = {
        {"ball through a static sensor", BodyType::Dynamic, {0, 0}, false, true, 1, true},
        {"sensor ball through a static floor", BodyType::Dynamic, {0, 0}, true, false, 1, true},
        {"static sensor on a static box", BodyType::Static, {0, -3}, true, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim;
        char moverOwner = 0, targetOwner = 0;
        const Shape ball = circle(0.5f);
        const BodyId mover = sim.add(c.moverType, c.moverStart,
                                     {c.moverIsSensor ? sensor(ball, &moverOwner) : collider(ball, &moverOwner)});
        const Shape slab = box({4, 1});
        sim.add(BodyType::Static, {0, -3},
                {c.targetIsSensor ? sensor(slab, &targetOwner) : collider(slab, &targetOwner)});
        // Free fall for 1.5 s covers about 11 units, while the slab ends at y = -3.5; a ball that
        // was stopped would stay above it.
        sim.run(1.5f);
        EXPECT_EQ(sim.beginsBetween(&moverOwner, &targetOwner), c.begins);
        // Together with the line before, this rules out contacts between any other pair.
        EXPECT_EQ(sim.begins.size(), std::size_t(c.begins));
        if (c.passesThrough) {
            EXPECT_LT(sim.world.pose(mover).position.y, -5);
        }
        // The point is within the slab but beyond the ball's radius of 0.5, so it finds the slab
        // in all three cases, sensor or not.
        EXPECT_EQ(sim.world.hitTest({1.5f, -3}), &targetOwner);
    }
}

// --- Chains -----------------------------------------------------------------------------

struct ChainCase {
    std::string name;
    Shape shape;
    Vec2 scale;
    float top;  // where the ball should come to rest on, after scaling
};

// Mirroring in one axis reverses the direction in which the points run, and with it the solid
// side. The ball comes to rest on top only if the world makes up for that; mirroring in both axes
// leaves the direction as it was.
TEST(PhysicsChain, StopsABallFromTheSolidSideEvenMirrored) {
    const Shape loop = chain({{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}, true);         // counter-clockwise
    const Shape ground = chain({{3, 0}, {1, 0.2f}, {-1, 0.2f}, {-3, 0}}, false);  // right to left
    const ChainCase cases[] = {
        {"loop", loop, {1, 1}, 1},
        {"loop mirrored in x", loop, {-1, 1}, 1},
        {"loop mirrored in y", loop, {1, -1}, 1},
        {"loop turned over", loop, {-1, -1}, 1},
        {"loop stretched", loop, {2, 0.5f}, 0.5f},
        {"ground", ground, {1, 1}, 0.2f},
        {"ground mirrored in x", ground, {-1, 1}, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim;
        char ballOwner = 0, chainOwner = 0;
        const BodyId ball = sim.add(BodyType::Dynamic, {0, 3}, {collider(circle(0.5f), &ballOwner)});
        sim.add(BodyType::Static, {0, 0}, {collider(c.shape, &chainOwner)}, c.scale);
        sim.run(2);
        // The centre rests one radius above the surface: 1.5 on the plain loop, 1.0 on the one
        // squeezed to half its height, 0.7 on the ground. The fall takes under 0.7 s of the 2 s
        // run.
        EXPECT_NEAR(sim.world.pose(ball).position.y, c.top + 0.5f, 0.03f);
        EXPECT_EQ(sim.beginsBetween(&ballOwner, &chainOwner), 1);
    }
}

// --- Body lifetime ----------------------------------------------------------------------

TEST(PhysicsBodies, DestroyedIdsStayUnknownAndAreNeverHandedOutAgain) {
    World world;
    char first = 0, second = 0;
    const BodyId a = world.createBody(bodyOf(BodyType::Dynamic), {collider(box({1, 1}), &first)}, at({0, 0}));
    const BodyId b = world.createBody(bodyOf(BodyType::Static), {collider(box({1, 1}), &second)}, at({5, 0}));
    world.destroyBody(a);
    EXPECT_FALSE(world.hasBody(a));
    EXPECT_TRUE(world.hasBody(b));
    EXPECT_EQ(world.bodyCount(), 1u);
    EXPECT_EQ(world.hitTest({0, 0}), nullptr);

    const BodyId c = world.createBody(bodyOf(BodyType::Dynamic), {collider(box({1, 1}), &first)}, at({0, 0}));
    // The new body has the same place and owner as the destroyed one, so a reused id would let an
    // old holder of a steer it unnoticed.
    EXPECT_NE(c, a);
    EXPECT_FALSE(world.hasBody(a));
    EXPECT_EQ(world.bodyCount(), 2u);

    // A stale id touches nothing.
    world.setPose(a, at({5, 0}, {3, 3}));
    world.setVelocity(a, {1, 1});
    world.setDrawOrder(a, 7);
    world.destroyBody(a);
    EXPECT_TRUE(world.hasBody(c));
    EXPECT_EQ(world.bodyCount(), 2u);
    // Reading an unknown id gives a position of 0 and no outlines.
    EXPECT_EQ(world.pose(a).position.x, 0);
    EXPECT_TRUE(world.outlines(a).empty());
    // Had a stale call reached a live body, the move to (5, 0) or draw order 7 would show in these
    // two hits.
    EXPECT_EQ(world.hitTest({5, 0}), &second);
    EXPECT_EQ(world.hitTest({0, 0}), &first);
}

TEST(PhysicsBodies, PoseAndVelocityRoundTrip) {
    World world;
    // With gravity off, the velocity set below is the only cause of motion.
    world.setGravity({0, 0});
    char owner = 0;
    const BodyId id = world.createBody(bodyOf(BodyType::Dynamic), {collider(box({1, 1}), &owner)}, at({0, 0}));
    world.setVelocity(id, {2, 0});
    // Set after the velocity on purpose: a new pose, even one that rebuilds the geometry, must
    // leave the velocity alone.
    world.setPose(id, {{1, 2}, 90, {2, 3}});
    const Pose p = world.pose(id);
    EXPECT_FLOAT_EQ(p.position.x, 1);
    EXPECT_FLOAT_EQ(p.position.y, 2);
    EXPECT_NEAR(p.angleDeg, 90, 1e-4);
    EXPECT_EQ(p.scale.x, 2);
    EXPECT_EQ(p.scale.y, 3);
    std::vector<ContactBegin> begins;
    world.step(0.5f, begins);
    EXPECT_NEAR(world.velocity(id).x, 2, 1e-4);
    // One step of half a second at 2 units/s adds 1 to the x of 1. The quarter turn does not turn
    // the velocity, which is in world axes.
    EXPECT_NEAR(world.pose(id).position.x, 2, 1e-4);
    // Turned a quarter and scaled (2, 3): the 1x1 box spans 3 across and 2 up.
    EXPECT_EQ(world.hitTest({3.4f, 2}), &owner);
    // The scale applies before the turn. The other way round the box would reach up to y = 3.5 and
    // cover this point.
    EXPECT_EQ(world.hitTest({2, 3.4f}), nullptr);
}

}  // namespace
}  // namespace engine::physics
