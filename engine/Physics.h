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
    Vec2 size{1, 1};            // Box: full width and height
    float radius = 0.5f;        // Circle
    Vec2 offset{0, 0};          // centre of a box or circle in the owner's local space
    float angleDeg = 0;         // Box: rotation in the owner's local space
    std::vector<Vec2> points;   // Polygon (3..8, convex) / Chain vertices, local space
    bool loop = false;          // Chain: closed loop
};

struct Collider {
    Shape shape;
    float friction = 0;
    float restitution = 0;
    float density = 1;
    bool sensor = false;        // reports contacts and hit tests, no collision response
    void* owner = nullptr;      // handed back by contacts and hit tests
    int drawOrder = 0;          // hit tests return the topmost collider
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

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // One global gravity; changing it wakes every sleeping body.
    void setGravity(Vec2 g);
    Vec2 gravity() const;

    BodyId createBody(const BodyDef& def, const std::vector<Collider>& colliders, const Pose& pose);
    void destroyBody(BodyId id);
    bool hasBody(BodyId id) const;

    // Moves the body to the pose (teleport), keeps its velocity, wakes it. When the scale
    // differs from the last one, the colliders are rebuilt for the new scale.
    void setPose(BodyId id, const Pose& pose);
    // Position and angle as the simulation left them; scale as last set.
    Pose pose(BodyId id) const;
    Vec2 velocity(BodyId id) const;
    void setVelocity(BodyId id, Vec2 v);
    void setDrawOrder(BodyId id, int drawOrder);

    // Advances the world by dt seconds and appends every contact that began during the
    // step (one entry per touching collider pair, sensors included).
    void step(float dt, std::vector<ContactBegin>& begins);

    // The owner of the collider that contains the point (sensors included). When several
    // contain it, the one with the highest drawOrder wins; on a tie the one created last.
    void* hitTest(Vec2 point) const;

    std::size_t bodyCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::physics
