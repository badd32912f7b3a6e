#pragma once
// A small 2D physics world over Box2D. Nothing outside engine/ sees Box2D: bodies are
// referred to by id, and every collider carries an opaque owner pointer (the scene object
// that owns it) which contacts and hit tests hand back.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::physics {

struct Vec2 {
    float x = 0;
    float y = 0;
};

enum class BodyType { Static, Kinematic, Dynamic };

struct Shape {
    enum class Kind { Box, Circle, Polygon, Chain };
    Kind kind = Kind::Box;
    Vec2 size{1, 1};           // Box: full width and height
    float radius = 0.5f;       // Circle
    Vec2 offset{0, 0};         // centre of a box or circle in the owner's local space
    float angleDeg = 0;        // Box: rotation in the owner's local space
    std::vector<Vec2> points;  // Polygon (3..8, convex) / Chain vertices, local space
    bool loop = false;         // Chain: closed loop
};
// A chain collides on one side only: the solid side is on the right looking along the
// points, so a counter-clockwise loop stops things outside it and an open ground line is
// listed right to left. Mirroring keeps the solid side where the mirrored picture has it.
// A collider too small to hold together (a scale near zero, a polygon squashed flat,
// chain points closer than 5 mm) is left out until its scale makes it whole again.

struct Collider {
    Shape shape;
    float friction = 0;
    float restitution = 0;
    float density = 1;
    bool sensor = false;    // reports contacts and hit tests, no collision response
    void* owner = nullptr;  // handed back by contacts and hit tests
    int drawOrder = 0;      // hit tests return the topmost collider
};

struct BodyDef {
    BodyType type = BodyType::Static;
    bool fixedRotation = false;
    bool bullet = false;
    float gravityScale = 1;
    float linearDamping = 0;
};

// Where a body's owner stands: world position, rotation about z and the owner's world
// scale. Collider geometry is given in the owner's local space and is scaled by `scale`
// (a negative component mirrors it; a circle takes the larger absolute component).
struct Pose {
    Vec2 position;
    float angleDeg = 0;
    Vec2 scale{1, 1};
};

using BodyId = std::uint32_t;

struct ContactBegin {
    void* a;  // owner of one collider
    void* b;  // owner of the other
};

// Where a collider is now, in world space, for drawing and debugging.
struct ColliderOutline {
    Shape::Kind kind = Shape::Kind::Box;
    std::vector<Vec2> points;  // Box/Polygon: corners counter-clockwise; Chain: its vertices
    Vec2 centre;               // Circle
    float radius = 0;          // Circle
    bool loop = false;         // Chain
    bool sensor = false;
    void* owner = nullptr;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // One global gravity, (0, -9.81) in a new world; changing it wakes every sleeping body.
    void setGravity(Vec2 g);
    Vec2 gravity() const;

    // Ids are never reused within a world's life, so a destroyed body's id stays unknown.
    // Calls with an unknown id do nothing, and queries answer with default values.
    BodyId createBody(const BodyDef& def, const std::vector<Collider>& colliders, const Pose& pose);
    void destroyBody(BodyId id);
    bool hasBody(BodyId id) const;

    // Moves the body to the pose (teleport), keeps its velocity, wakes it. When the scale
    // differs from the last one, the colliders are rebuilt for the new scale; a pair that
    // touched before the rebuild and still does is not reported as a new contact. Moving a
    // static body wakes the bodies resting on it or now overlapping it.
    void setPose(BodyId id, const Pose& pose);
    // Position and angle as the simulation left them; scale as last set.
    Pose pose(BodyId id) const;
    Vec2 velocity(BodyId id) const;
    void setVelocity(BodyId id, Vec2 v);
    // Sets the draw order of all the body's colliders.
    void setDrawOrder(BodyId id, int drawOrder);
    // False once the simulation has let the body fall asleep at rest.
    bool isAwake(BodyId id) const;
    // The body's colliders as they stand now (those left out for their scale are absent).
    std::vector<ColliderOutline> outlines(BodyId id) const;

    // Advances the world by dt seconds and appends every contact that began during the
    // step (one entry per touching collider pair, sensors included).
    void step(float dt, std::vector<ContactBegin>& begins);

    // The owner of the collider that contains the point (sensors included; a chain has no
    // inside). When several contain it, the one with the highest drawOrder wins; on a tie
    // the one created last.
    void* hitTest(Vec2 point) const;

    std::size_t bodyCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::physics
