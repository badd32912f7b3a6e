#include "engine/physics/Physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>

namespace engine::physics {
namespace {

// Below this an axis of the owner is flat: its colliders have no shape left to keep.
constexpr float kMinScale = 1e-4f;
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

b2BodyType toB2(BodyType type) {
    switch (type) {
        case BodyType::Static:
            return b2_staticBody;
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Dynamic:
            return b2_dynamicBody;
    }
    return b2_staticBody;
}

bool isFlat(Vec2 scale) { return std::abs(scale.x) < kMinScale || std::abs(scale.y) < kMinScale; }

// Local points scaled into the body's frame. Mirroring on one axis turns the winding
// around, so the order is reversed to keep polygons counter-clockwise and chains solid
// on the same side of the picture.
std::vector<b2Vec2> scalePoints(const std::vector<Vec2>& points, Vec2 scale) {
    std::vector<b2Vec2> out;
    out.reserve(points.size());
    for (const Vec2& p : points) out.push_back({p.x * scale.x, p.y * scale.y});
    if (scale.x * scale.y < 0) std::reverse(out.begin(), out.end());
    return out;
}

// A box's corners counter-clockwise in the owner's local space.
std::vector<Vec2> boxCorners(const Shape& shape) {
    const float hw = std::abs(shape.size.x) / 2;
    const float hh = std::abs(shape.size.y) / 2;
    const float c = std::cos(shape.angleDeg * kDegToRad);
    const float s = std::sin(shape.angleDeg * kDegToRad);
    const Vec2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    std::vector<Vec2> out;
    for (const Vec2& k : corners)
        out.push_back({shape.offset.x + c * k.x - s * k.y, shape.offset.y + s * k.x + c * k.y});
    return out;
}

double cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Points closer than Box2D's weld distance count as one, as b2PolygonShape::Set counts them.
std::vector<b2Vec2> weldPoints(const std::vector<b2Vec2>& points) {
    constexpr float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> out;
    for (const b2Vec2& p : points) {
        const bool near =
            std::any_of(out.begin(), out.end(), [&](const b2Vec2& q) { return b2DistanceSquared(p, q) < weld * weld; });
        if (!near) out.push_back(p);
    }
    return out;
}

// Counter-clockwise convex hull without collinear points (monotone chain).
std::vector<b2Vec2> convexHull(std::vector<b2Vec2> pts) {
    std::sort(pts.begin(), pts.end(),
              [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> hull(2 * pts.size());
    std::size_t k = 0;
    for (const b2Vec2& p : pts) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

// The polygon Box2D can take for these points, or none. b2PolygonShape::Set asserts on a
// hull of fewer than three corners or no area, so a squashed polygon is refused here:
// more than 8 corners, or thinner than Box2D's linear slop.
std::optional<std::vector<b2Vec2>> solidPolygon(const std::vector<b2Vec2>& points) {
    const std::vector<b2Vec2> distinct = weldPoints(points);
    if (distinct.size() < 3) return std::nullopt;
    std::vector<b2Vec2> hull = convexHull(distinct);
    if (hull.size() < 3 || hull.size() > b2_maxPolygonVertices) return std::nullopt;
    double twiceArea = 0;
    double longestEdge = 0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const b2Vec2& a = hull[i];
        const b2Vec2& b = hull[(i + 1) % hull.size()];
        twiceArea += double(a.x) * b.y - double(b.x) * a.y;
        longestEdge = std::max(longestEdge, double(b2Distance(a, b)));
    }
    // For a thin polygon twice its area over its longest edge is about its width.
    if (twiceArea / longestEdge < b2_linearSlop) return std::nullopt;
    return hull;
}

std::unique_ptr<b2Shape> polygonShape(const std::vector<Vec2>& localPoints, Vec2 scale) {
    const auto hull = solidPolygon(scalePoints(localPoints, scale));
    if (!hull) return nullptr;
    auto polygon = std::make_unique<b2PolygonShape>();
    polygon->Set(hull->data(), static_cast<int32>(hull->size()));
    return polygon;
}

std::unique_ptr<b2Shape> circleShape(const Shape& shape, Vec2 scale) {
    const float radius = shape.radius * std::max(std::abs(scale.x), std::abs(scale.y));
    if (!(radius > 0)) return nullptr;
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = radius;
    circle->m_p = {shape.offset.x * scale.x, shape.offset.y * scale.y};
    return circle;
}

// Chain vertices with the ones too close to their neighbour dropped: Box2D asserts that
// consecutive vertices are more than linear slop apart, and a loop's closing edge would
// otherwise have no length.
std::vector<b2Vec2> spacedChainVertices(const std::vector<b2Vec2>& points, bool loop) {
    constexpr float slop2 = b2_linearSlop * b2_linearSlop;
    std::vector<b2Vec2> out;
    for (const b2Vec2& p : points)
        if (out.empty() || b2DistanceSquared(out.back(), p) > slop2) out.push_back(p);
    if (loop)
        while (out.size() > 1 && b2DistanceSquared(out.back(), out.front()) <= slop2) out.pop_back();
    return out;
}

std::unique_ptr<b2Shape> chainShape(const Shape& shape, Vec2 scale) {
    const std::vector<b2Vec2> v = spacedChainVertices(scalePoints(shape.points, scale), shape.loop);
    auto chain = std::make_unique<b2ChainShape>();
    const auto n = static_cast<int32>(v.size());
    if (shape.loop) {
        if (n < 3) return nullptr;
        chain->CreateLoop(v.data(), n);
    } else {
        if (n < 2) return nullptr;
        // Ghost vertices carry each end straight on, so nothing catches on the ends.
        const b2Vec2 before = 2.0f * v[0] - v[1];
        const b2Vec2 after = 2.0f * v[n - 1] - v[n - 2];
        chain->CreateChain(v.data(), n, before, after);
    }
    return chain;
}

// The Box2D shape of a collider at this scale, or null when it has none to give.
std::unique_ptr<b2Shape> buildShape(const Shape& shape, Vec2 scale) {
    if (isFlat(scale)) return nullptr;
    switch (shape.kind) {
        case Shape::Kind::Box:
            return polygonShape(boxCorners(shape), scale);
        case Shape::Kind::Circle:
            return circleShape(shape, scale);
        case Shape::Kind::Polygon:
            return polygonShape(shape.points, scale);
        case Shape::Kind::Chain:
            return chainShape(shape, scale);
    }
    return nullptr;
}

struct ColliderRecord {
    Collider def;
    std::uint64_t sequence = 0;    // creation order across the world, for hit-test ties
    b2Fixture* fixture = nullptr;  // null while the scale leaves it no shape
};

struct BodyRecord {
    b2Body* body = nullptr;
    std::vector<ColliderRecord> colliders;  // never resized: fixtures point into it
    Vec2 scale{1, 1};
};

ColliderRecord& recordOf(b2Fixture* fixture) {
    // Box2D keeps user data as an integer; it holds our record's address.
    return *reinterpret_cast<ColliderRecord*>(fixture->GetUserData().pointer);  // NOLINT(performance-no-int-to-ptr)
}

using SequencePair = std::pair<std::uint64_t, std::uint64_t>;

SequencePair pairOf(std::uint64_t a, std::uint64_t b) { return a < b ? SequencePair{a, b} : SequencePair{b, a}; }

// Gathers the contacts that begin during a step. Box2D calls it from inside Step, when the
// world is locked, so it only reads the fixtures' records.
class ContactCollector : public b2ContactListener {
public:
    void collectInto(std::vector<ContactBegin>* out) { out_ = out; }

    // A pair touching when its colliders were rebuilt for a new scale begins again in
    // Box2D's eyes on the next step; to the game it never stopped touching.
    void carryOver(std::uint64_t a, std::uint64_t b) { carried_.push_back(pairOf(a, b)); }
    void forgetCarriedOver() { carried_.clear(); }

    void BeginContact(b2Contact* contact) override {
        if (!out_) return;
        const ColliderRecord& a = recordOf(contact->GetFixtureA());
        const ColliderRecord& b = recordOf(contact->GetFixtureB());
        if (std::find(carried_.begin(), carried_.end(), pairOf(a.sequence, b.sequence)) != carried_.end()) return;
        out_->push_back({a.def.owner, b.def.owner});
    }

private:
    std::vector<ContactBegin>* out_ = nullptr;
    std::vector<SequencePair> carried_;
};

bool drawnAbove(const ColliderRecord& a, const ColliderRecord& b) {
    if (a.def.drawOrder != b.def.drawOrder) return a.def.drawOrder > b.def.drawOrder;
    return a.sequence > b.sequence;
}

class TopmostContaining : public b2QueryCallback {
public:
    explicit TopmostContaining(b2Vec2 point) : point_(point) {}

    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->TestPoint(point_)) return true;
        const ColliderRecord& record = recordOf(fixture);
        if (!best_ || drawnAbove(record, *best_)) best_ = &record;
        return true;
    }

    void* owner() const { return best_ ? best_->def.owner : nullptr; }

private:
    b2Vec2 point_;
    const ColliderRecord* best_ = nullptr;
};

// Whether a fixture's bounding boxes meet any of a body's.
bool meets(const b2Fixture& f, const b2Body& body) {
    for (int32 i = 0; i < f.GetShape()->GetChildCount(); ++i) {
        for (const b2Fixture* g = body.GetFixtureList(); g; g = g->GetNext()) {
            for (int32 j = 0; j < g->GetShape()->GetChildCount(); ++j) {
                if (b2TestOverlap(f.GetAABB(i), g->GetAABB(j))) return true;
            }
        }
    }
    return false;
}

ColliderOutline outlineOf(const ColliderRecord& record) {
    const b2Fixture& f = *record.fixture;
    const b2Transform& xf = f.GetBody()->GetTransform();
    ColliderOutline out;
    out.kind = record.def.shape.kind;
    out.sensor = f.IsSensor();
    out.owner = record.def.owner;
    switch (f.GetType()) {
        case b2Shape::e_polygon: {
            const auto& polygon = static_cast<const b2PolygonShape&>(*f.GetShape());
            for (int32 i = 0; i < polygon.m_count; ++i) out.points.push_back(fromB2(b2Mul(xf, polygon.m_vertices[i])));
            break;
        }
        case b2Shape::e_circle: {
            const auto& circle = static_cast<const b2CircleShape&>(*f.GetShape());
            out.centre = fromB2(b2Mul(xf, circle.m_p));
            out.radius = circle.m_radius;
            break;
        }
        case b2Shape::e_chain: {
            const auto& chain = static_cast<const b2ChainShape&>(*f.GetShape());
            out.loop = record.def.shape.loop;
            // Box2D stores a loop with its first vertex repeated at the end.
            const int32 count = out.loop ? chain.m_count - 1 : chain.m_count;
            for (int32 i = 0; i < count; ++i) out.points.push_back(fromB2(b2Mul(xf, chain.m_vertices[i])));
            break;
        }
        default:
            break;
    }
    return out;
}

}  // namespace

struct World::Impl {
    ContactCollector contacts;
    b2World world{b2Vec2(0.0f, -9.81f)};
    std::unordered_map<BodyId, std::unique_ptr<BodyRecord>> bodies;
    std::vector<b2Body*> movers;  // the bodies that are not static, which moving bodies can wake
    BodyId nextId = 1;
    std::uint64_t nextSequence = 0;

    Impl() { world.SetContactListener(&contacts); }

    BodyRecord* find(BodyId id) const {
        const auto it = bodies.find(id);
        return it == bodies.end() ? nullptr : it->second.get();
    }

    void createFixtures(BodyRecord& record) {
        for (ColliderRecord& c : record.colliders) {
            const std::unique_ptr<b2Shape> shape = buildShape(c.def.shape, record.scale);
            if (!shape) continue;
            b2FixtureDef fd;
            fd.shape = shape.get();
            fd.friction = c.def.friction;
            fd.restitution = c.def.restitution;
            fd.density = c.def.density;
            fd.isSensor = c.def.sensor;
            fd.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
            c.fixture = record.body->CreateFixture(&fd);
        }
    }

    void destroyFixtures(BodyRecord& record) {
        for (b2ContactEdge* e = record.body->GetContactList(); e; e = e->next) {
            if (!e->contact->IsTouching()) continue;
            contacts.carryOver(recordOf(e->contact->GetFixtureA()).sequence,
                               recordOf(e->contact->GetFixtureB()).sequence);
        }
        for (ColliderRecord& c : record.colliders) {
            if (c.fixture) record.body->DestroyFixture(c.fixture);
            c.fixture = nullptr;
        }
    }

    // Box2D never wakes a body for a static one moving under it: a body asleep on a floor
    // that moved away would hang in the air, and one the floor moved into would stay inside.
    // Only bodies that can move can be asleep, and scenes hold few of them: they are tested
    // directly, a few box comparisons each, where a query of the broad phase's tree for every
    // static body moved each frame cost a tenth of a frame.
    void wakeBodiesNear(b2Body& staticBody) {
        for (b2ContactEdge* e = staticBody.GetContactList(); e; e = e->next) e->other->SetAwake(true);
        for (b2Body* b : movers) {
            if (b->IsAwake()) continue;
            for (const b2Fixture* f = staticBody.GetFixtureList(); f; f = f->GetNext()) {
                if (meets(*f, *b)) {
                    b->SetAwake(true);
                    break;
                }
            }
        }
    }
};

World::World() : impl_(std::make_unique<Impl>()) {}
World::~World() = default;

void World::setGravity(Vec2 g) {
    impl_->world.SetGravity(toB2(g));
    for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext()) b->SetAwake(true);
}

Vec2 World::gravity() const { return fromB2(impl_->world.GetGravity()); }

BodyId World::createBody(const BodyDef& def, const std::vector<Collider>& colliders, const Pose& pose) {
    b2BodyDef bd;
    bd.type = toB2(def.type);
    bd.position = toB2(pose.position);
    bd.angle = pose.angleDeg * kDegToRad;
    bd.fixedRotation = def.fixedRotation;
    bd.bullet = def.bullet;
    bd.gravityScale = def.gravityScale;
    bd.linearDamping = def.linearDamping;

    auto record = std::make_unique<BodyRecord>();
    record->body = impl_->world.CreateBody(&bd);
    record->scale = pose.scale;
    record->colliders.reserve(colliders.size());
    for (const Collider& c : colliders) record->colliders.push_back({c, impl_->nextSequence++, nullptr});
    impl_->createFixtures(*record);

    const BodyId id = impl_->nextId++;
    if (def.type != BodyType::Static) impl_->movers.push_back(record->body);
    impl_->bodies.emplace(id, std::move(record));
    return id;
}

void World::destroyBody(BodyId id) {
    BodyRecord* record = impl_->find(id);
    if (!record) return;
    auto& movers = impl_->movers;
    movers.erase(std::remove(movers.begin(), movers.end(), record->body), movers.end());
    impl_->world.DestroyBody(record->body);
    impl_->bodies.erase(id);
}

bool World::hasBody(BodyId id) const { return impl_->find(id) != nullptr; }

void World::setPose(BodyId id, const Pose& pose) {
    BodyRecord* record = impl_->find(id);
    if (!record) return;
    b2Body& body = *record->body;
    body.SetTransform(toB2(pose.position), pose.angleDeg * kDegToRad);
    if (pose.scale.x != record->scale.x || pose.scale.y != record->scale.y) {
        impl_->destroyFixtures(*record);
        record->scale = pose.scale;
        impl_->createFixtures(*record);
    }
    body.SetAwake(true);
    if (body.GetType() == b2_staticBody) impl_->wakeBodiesNear(body);
}

Pose World::pose(BodyId id) const {
    const BodyRecord* record = impl_->find(id);
    if (!record) return {};
    return {fromB2(record->body->GetPosition()), record->body->GetAngle() * kRadToDeg, record->scale};
}

Vec2 World::velocity(BodyId id) const {
    const BodyRecord* record = impl_->find(id);
    return record ? fromB2(record->body->GetLinearVelocity()) : Vec2{};
}

void World::setVelocity(BodyId id, Vec2 v) {
    if (BodyRecord* record = impl_->find(id)) record->body->SetLinearVelocity(toB2(v));
}

void World::setDrawOrder(BodyId id, int drawOrder) {
    BodyRecord* record = impl_->find(id);
    if (!record) return;
    for (ColliderRecord& c : record->colliders) c.def.drawOrder = drawOrder;
}

bool World::isAwake(BodyId id) const {
    const BodyRecord* record = impl_->find(id);
    return record && record->body->IsAwake();
}

std::vector<ColliderOutline> World::outlines(BodyId id) const {
    std::vector<ColliderOutline> out;
    const BodyRecord* record = impl_->find(id);
    if (!record) return out;
    for (const ColliderRecord& c : record->colliders)
        if (c.fixture) out.push_back(outlineOf(c));
    return out;
}

void World::step(float dt, std::vector<ContactBegin>& begins) {
    impl_->contacts.collectInto(&begins);
    impl_->world.Step(dt, kVelocityIterations, kPositionIterations);
    impl_->contacts.collectInto(nullptr);
    impl_->contacts.forgetCarriedOver();
}

void* World::hitTest(Vec2 point) const {
    constexpr float half = 1e-4f;
    const b2Vec2 p = toB2(point);
    b2AABB box;
    box.lowerBound = p - b2Vec2(half, half);
    box.upperBound = p + b2Vec2(half, half);
    TopmostContaining query(p);
    impl_->world.QueryAABB(&query, box);
    return query.owner();
}

std::size_t World::bodyCount() const { return impl_->bodies.size(); }

}  // namespace engine::physics
