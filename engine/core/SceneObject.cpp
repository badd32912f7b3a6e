/*
 * Gives scene objects their place in the tree, their world transform and their optional parts.
 * Only local position, angles and scale are stored; world values are worked out on each request by
 * going up the parents, and the world setters convert back into the parent's space. Setters that
 * change the transform or activity call touch(), which queues the object once with the engine.
 * Parents and scenes own objects through shared pointers, while parent links are raw, and handles
 * learn of an object's end through its liveness cell.
 */
#include "engine/core/SceneObject.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"

namespace engine {

void missing(std::string_view what) { throw MissingObject("missing " + std::string(what)); }

Ref::Ref(SceneObject* object) : Ref(object ? object->liveness() : nullptr) {}

// The cell outlives the object while handles still count on it: with refs above 0 it stays,
// holding null, and the last Ref to let go deletes it. Clearing live_ makes a second call, such as
// the destructor's, do nothing.
void SceneObject::severReferences() {
    if (!live_) return;
    live_->object = nullptr;
    if (live_->refs == 0) delete live_;
    live_ = nullptr;
}

bool AudioSource::isPlaying(double now) const {
    if (!playing_ || !clip) return false;
    return loop || now - startedAt_ < clip.clip->length;
}

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}
SceneObject::~SceneObject() { severReferences(); }

std::string SceneObject::path() const { return parent_ ? parent_->path() + "/" + name_ : name_; }

void SceneObject::setActive(bool a) {
    active_ = a;
    touch();
    if (engine_) engine_->hierarchyChanged();
}

// An object counts as going as soon as any ancestor is marked, even if its own flags are unset.
bool SceneObject::destroyPending() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (o->destroyMarked_ || o->destroyed_) return true;
    }
    return false;
}

Scene* SceneObject::scene() const {
    const SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    // Read from the root, since setParent clears scene_ on an object it puts under a parent.
    return o->scene_;
}

// Looks at direct children only; the first of several with the same name wins, and no match gives
// an empty Ref.
Ref SceneObject::child(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) return Ref(c.get());
    }
    return {};
}

namespace {
// Takes the owning pointer of `o` out of `list`.
std::shared_ptr<SceneObject> takeFrom(std::vector<std::shared_ptr<SceneObject>>& list, const SceneObject* o) {
    auto it = std::find_if(list.begin(), list.end(), [o](const auto& p) { return p.get() == o; });
    if (it == list.end()) return nullptr;
    std::shared_ptr<SceneObject> owned = std::move(*it);
    list.erase(it);
    return owned;
}

// A zero scale has no inverse; giving 0 keeps infinities and NaN out of the stored local values.
float safeDivide(float a, float b) { return std::fabs(b) < 1e-12f ? 0.0f : a / b; }
}  // namespace

void SceneObject::setParent(SceneObject* p, bool keepWorld) {
    if (p == parent_) return;
    for (SceneObject* a = p; a; a = a->parent_) {
        if (a == this) return;  // would make a cycle
    }
    // World values and the home scene must be read before the links change, as they are derived
    // from the old parents.
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    Scene* home = scene();

    // `self` holds the ownership between the two lists; without it, erasing the old entry could
    // destroy this object midway.
    std::shared_ptr<SceneObject> self =
        parent_ ? takeFrom(parent_->children_, this) : (scene_ ? takeFrom(scene_->roots, this) : nullptr);
    if (!self) self = shared_from_this();

    parent_ = p;
    if (p) {
        scene_ = nullptr;
        p->children_.push_back(std::move(self));
    } else {
        // An object without a parent becomes a root of the scene it was already in.
        scene_ = home;
        if (home) home->roots.push_back(std::move(self));
    }
    if (engine_) engine_->hierarchyChanged();
    // Without keepWorld the local values stay as they are, so the object shifts along with its new
    // parent's space.
    if (keepWorld) {
        setPosition(worldPos);
        setRotation(worldRot);
        const Vec3 ps = p ? p->lossyScale() : Vec3{1, 1, 1};
        localScale_ = {safeDivide(worldScale.x, ps.x), safeDivide(worldScale.y, ps.y), safeDivide(worldScale.z, ps.z)};
    }
    touch();
}

void SceneObject::touch() {
    // The flag keeps an object from being queued twice; a prototype gets the flag but is not
    // queued.
    if (moved_) return;
    moved_ = true;
    if (engine_ && !prototype_) engine_->movedObjects_.push_back(this);
}

Vec3 SceneObject::localEulerAngles() const {
    return {wrapDegrees(localEuler_.x), wrapDegrees(localEuler_.y), wrapDegrees(localEuler_.z)};
}

namespace {
// True when no object of the chain turns about x or y: all of this game's objects. Their world
// transform then composes in 2D, without quaternions.
bool flatChain(const SceneObject* o) {
    for (; o; o = o->parent()) {
        const Vec3& e = o->localEulerAnglesAsSet();
        if (e.x != 0 || e.y != 0) return false;
    }
    return true;
}

// World position, angle about z (degrees, unwrapped) and scale of a flat chain.
void flatWorld(const SceneObject* o, Vec3& pos, float& angle, Vec3& scale) {
    if (!o->parent()) {
        pos = o->localPosition();
        angle = o->localEulerAnglesAsSet().z;
        scale = o->localScale();
        return;
    }
    flatWorld(o->parent(), pos, angle, scale);
    Vec3 lp = scale.scaled(o->localPosition());
    if (angle != 0) {
        const float r = angle * 3.14159265358979f / 180.0f;
        const float c = steadyCos(r), s = steadySin(r);
        lp = {c * lp.x - s * lp.y, s * lp.x + c * lp.y, lp.z};
    }
    pos = pos + lp;
    // Added after the position is done: an object's own angle and scale affect its children, not
    // where it stands itself.
    angle += o->localEulerAnglesAsSet().z;
    scale = scale.scaled(o->localScale());
}
}  // namespace

Quat SceneObject::rotation() const {
    if (flatChain(this)) {
        float angle = 0;
        // Turns about the one axis z simply add up, so no quaternion products are needed.
        for (const SceneObject* o = this; o; o = o->parent_) angle += o->localEuler_.z;
        return angle == 0 ? Quat{} : Quat::fromEuler({0, 0, angle});
    }
    const Quat local = Quat::fromEuler(localEuler_);
    return parent_ ? parent_->rotation() * local : local;
}

Vec3 SceneObject::lossyScale() const { return parent_ ? parent_->lossyScale().scaled(localScale_) : localScale_; }

Vec3 SceneObject::positionInChain() const {
    if (flatChain(this)) {
        Vec3 pos, scale;
        float angle = 0;
        flatWorld(this, pos, angle, scale);
        return pos;
    }
    return parent_->position() + parent_->rotation().rotate(parent_->lossyScale().scaled(localPos_));
}

// Undoes the parent's transform in reverse order: offset, turn, then scale. With a parent at (10,
// 0), angle 90 and scale 2, world (10, 2) becomes (2, 0) and then local (1, 0).
void SceneObject::setPosition(Vec3 world) {
    touch();
    if (!parent_) {
        localPos_ = world;
        return;
    }
    const Vec3 v = parent_->rotation().inverse().rotate(world - parent_->position());
    const Vec3 s = parent_->lossyScale();
    localPos_ = {safeDivide(v.x, s.x), safeDivide(v.y, s.y), safeDivide(v.z, s.z)};
}

void SceneObject::setRotation(Quat world) {
    // World rotation is parent * local, so the parent's inverse goes on the left.
    const Quat local = parent_ ? parent_->rotation().inverse() * world : world;
    localEuler_ = local.toEuler();
    touch();
}

void SceneObject::translate(Vec3 delta, bool ownAxes) {
    setPosition(position() + (ownAxes ? rotation().rotate(delta) : delta));
}

void SceneObject::rotate(Vec3 eulerDeg) {
    // The new turn multiplies on the right, so it acts about the object's own axes. Going through
    // toEuler leaves each angle in [0, 360).
    localEuler_ = (Quat::fromEuler(localEuler_) * Quat::fromEuler(eulerDeg)).toEuler();
    touch();
}

namespace {
template <class T>
T& partOrMissing(const std::unique_ptr<T>& p, const std::string& owner, const char* what) {
    if (!p) missing(std::string(what) + " on '" + owner + "'");
    return *p;
}
template <class T>
T& addPart(std::unique_ptr<T>& p) {
    if (!p) p = std::make_unique<T>();
    return *p;
}
}  // namespace

Sprite& SceneObject::sprite() { return partOrMissing(sprite_, name_, "sprite"); }
TextLabel& SceneObject::text() { return partOrMissing(text_, name_, "text label"); }
Trail& SceneObject::trail() { return partOrMissing(trail_, name_, "trail"); }
AudioSource& SceneObject::audio() { return partOrMissing(audio_, name_, "audio source"); }
Camera& SceneObject::camera() { return partOrMissing(camera_, name_, "camera"); }
Body& SceneObject::body() { return partOrMissing(body_, name_, "physics body"); }
Sprite& SceneObject::addSprite() { return addPart(sprite_); }
TextLabel& SceneObject::addText() { return addPart(text_); }
Trail& SceneObject::addTrail() {
    // A trail added to a live object is sampled from the next frame end on.
    if (!trail_ && engine_ && !destroyed_) engine_->withTrails_.push_back(this);
    return addPart(trail_);
}
AudioSource& SceneObject::addAudio() { return addPart(audio_); }
Camera& SceneObject::addCamera() { return addPart(camera_); }
Body& SceneObject::addBody() { return addPart(body_); }

// Unlike the part getters, a miss returns nullptr instead of raising the missing-object stop.
Behaviour* SceneObject::findBehaviour(std::string_view className) const {
    for (const auto& b : behaviours_) {
        if (b->hasClass() && b->classInfo().name == className) return b.get();
    }
    return nullptr;
}

}  // namespace engine
