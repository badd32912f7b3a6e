#pragma once
// Scene objects: named nodes of the scene graph with a tag, an active flag, a transform,
// ordered children, optional built-in parts and a list of behaviours.
//
// Transforms: local position, local Euler rotation (degrees; read back in [0, 360)) and local
// scale; world values are derived through the parent chain (world position = parent world
// position + parent world rotation * (parent world scale * local position)). A move along an
// object's own axes uses its rotation, not its scale.
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"
#include "engine/core/NameTable.h"
#include "engine/core/Ref.h"
#include "engine/physics/Physics.h"

namespace engine {

class Behaviour;
class Engine;
struct Scene;

// --- Built-in parts ------------------------------------------------------------------------

struct Sprite {
    PictureRef picture;
    Color color{1, 1, 1, 1};      // tint
    int order = 0;                // draw order: higher is drawn later (on top)
    float width = 1, height = 1;  // size of the picture in local units before scale
};

struct TextLabel {
    enum class Anchor { Left, Center, Right };
    std::string text;
    float size = 0.5f;  // glyph height in world units (before scale)
    Color color{1, 1, 1, 1};
    Anchor anchor = Anchor::Center;
    int order = 100;
};

// A fading ribbon behind a moving object. The engine samples its points at the end of every
// frame (see Engine.h); the drawing only reads them.
struct Trail {
    PictureRef texture;  // the material's main texture
    float time = 0.5f;   // seconds a point lives
    float width = 0.3f;
    Color color{1, 1, 1, 1};
    int order = 0;
    struct Point {
        Vec3 position;
        double born;
    };
    std::deque<Point> points;
};

class AudioSource {
public:
    ClipRef clip;
    bool loop = false;
    float volume = 1;
    bool playOnStart = false;

    // Starts the clip from its beginning.
    void play(double now) {
        playing_ = true;
        startedAt_ = now;
    }
    void stop() { playing_ = false; }
    bool isPlaying(double now) const;
    double startedAt() const { return startedAt_; }
    bool started() const { return playing_; }

private:
    bool playing_ = false;
    double startedAt_ = 0;
};

struct Camera {
    float orthographicSize = 5;  // half the visible height in world units
    Color background{0, 0, 0, 1};
    bool main = true;
    // Sprites of at most this draw order are scenery (a backdrop, walls): where an output leaves
    // bands around the game's area, those at the area's edges repeat into them (see
    // engine/draw/DrawList.h). None: the bands show the background alone.
    std::optional<int> bandOrder;
};

struct Body {
    physics::BodyDef def;
    std::vector<physics::Collider> colliders;  // owner set by the engine
    // Engine bookkeeping: the body in the physics world, the pose last synced with it, and
    // the body's place in the order the engine registered bodies (it syncs them in that order;
    // 0 until registered).
    std::optional<physics::BodyId> id;
    physics::Pose synced;
    int syncedOrder = 0;
    std::uint64_t sequence = 0;
};

// --- The scene object ----------------------------------------------------------------------

class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    explicit SceneObject(std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // Identity
    const std::string& name() const { return name_; }
    // The names from its root down to this object, "parent/child".
    std::string path() const;
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const {
        for (const SceneObject* o = this; o; o = o->parent_) {
            if (!o->active_) return false;
        }
        return true;
    }
    void setActive(bool a);

    // Set once a destruction of this object or an ancestor is pending or done.
    bool destroyPending() const;
    // The template this object was spawned from (its root name), empty otherwise.
    const std::string& templateName() const { return template_; }
    bool isTemplate() const { return prototype_; }

    // Hierarchy
    SceneObject* parent() const { return parent_; }
    const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
    // Makes this object a child of `p` (nullptr: a root of its scene). keepWorld keeps the
    // world position, rotation and (approximately) scale.
    void setParent(SceneObject* p, bool keepWorld = true);
    // A direct child by name, or an empty Ref.
    Ref child(std::string_view name) const;
    Scene* scene() const;

    // Transform: local values
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p) {
        localPos_ = p;
        touch();
    }
    Vec3 localEulerAngles() const;                                     // each in [0, 360)
    const Vec3& localEulerAnglesAsSet() const { return localEuler_; }  // not wrapped
    void setLocalEulerAngles(Vec3 deg) {
        localEuler_ = deg;
        touch();
    }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) {
        localScale_ = s;
        touch();
    }

    // Transform: world values
    Vec3 position() const { return parent_ ? positionInChain() : localPos_; }
    void setPosition(Vec3 world);
    Quat rotation() const;
    Vec3 eulerAngles() const { return rotation().toEuler(); }
    void setRotation(Quat world);
    Vec3 lossyScale() const;

    // Moves by `delta`, in world axes or along the object's own axes (rotation only).
    void translate(Vec3 delta, bool ownAxes = false);
    // Rotates about the object's own axes by Euler degrees.
    void rotate(Vec3 eulerDeg);

    // Parts: each accessor raises the missing-object stop when the part is absent.
    Sprite& sprite();
    TextLabel& text();
    Trail& trail();
    AudioSource& audio();
    Camera& camera();
    Body& body();
    bool hasSprite() const { return sprite_ != nullptr; }
    bool hasText() const { return text_ != nullptr; }
    bool hasTrail() const { return trail_ != nullptr; }
    bool hasAudio() const { return audio_ != nullptr; }
    bool hasCamera() const { return camera_ != nullptr; }
    bool hasBody() const { return body_ != nullptr; }
    Sprite& addSprite();
    TextLabel& addText();
    Trail& addTrail();
    AudioSource& addAudio();
    Camera& addCamera();
    Body& addBody();

    // Behaviours, in the order they were added.
    const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }
    // The first behaviour of class T (exact class or derived), or nullptr.
    template <class T>
    T* find() const;
    // The same, raising the missing-object stop when there is none.
    template <class T>
    T& get() const;
    // By registered class name.
    Behaviour* findBehaviour(std::string_view className) const;

    Engine* engine() const { return engine_; }

    // The cell that references share; created on first use.
    Liveness* liveness() {
        if (!live_) live_ = new Liveness{this, 0};
        return live_;
    }

private:
    // The world position of a child, through its parents.
    Vec3 positionInChain() const;
    // Empties every reference to this object (its destruction took effect).
    void severReferences();
    // Marks the transform as changed, for the engine's sync with the physics world.
    void touch();

    friend class Engine;
    friend class SceneBuilder;

    std::string name_;
    NameTable::Id nameId_ = NameTable::kNone;  // the engine's id of name_ while registered
    std::string tag_;
    std::string template_;
    bool active_ = true;
    bool prototype_ = false;
    bool destroyMarked_ = false;
    bool destroyed_ = false;
    bool moved_ = false;
    double destroyAt_ = std::numeric_limits<double>::infinity();

    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;  // for roots; children ask their root
    std::vector<std::shared_ptr<SceneObject>> children_;

    Vec3 localPos_{};
    Vec3 localEuler_{};
    Vec3 localScale_{1, 1, 1};

    std::unique_ptr<Sprite> sprite_;
    std::unique_ptr<TextLabel> text_;
    std::unique_ptr<Trail> trail_;
    std::unique_ptr<AudioSource> audio_;
    std::unique_ptr<Camera> camera_;
    std::unique_ptr<Body> body_;

    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    Engine* engine_ = nullptr;
    Liveness* live_ = nullptr;
};

// Calls fn for `root` and each of its descendants in hierarchy order (a parent before its
// children, children in order); children added during a visit are visited too.
template <class Fn>
void forEachInTree(SceneObject& root, const Fn& fn) {
    fn(root);
    for (std::size_t i = 0; i < root.children().size(); ++i) forEachInTree(*root.children()[i], fn);
}

// A loaded scene (or the holder of the objects kept across loads).
struct Scene {
    std::string name;
    int index = -1;
    std::vector<std::shared_ptr<SceneObject>> roots;
};

}  // namespace engine

#include "engine/core/Behaviour.h"

namespace engine {

template <class T>
T* SceneObject::find() const {
    for (const auto& b : behaviours_) {
        if (auto* t = dynamic_cast<T*>(b.get())) return t;
    }
    return nullptr;
}

template <class T>
T& SceneObject::get() const {
    if (T* t = find<T>()) return *t;
    missing("behaviour on '" + name_ + "'");
}

}  // namespace engine
