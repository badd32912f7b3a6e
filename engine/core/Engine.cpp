/*
 * Runs the game frame by frame: it owns the current scene and a second one kept across loads, and
 * drives starts, ticks, physics, destruction, scene loads and trails in that order. Objects enter
 * through registerTree, which puts them in the flat lists the frame walks, and leave through
 * forget, which takes them out before they are freed. Behaviour calls run through guard, so a
 * missing object ends one call rather than the frame. Destruction, removal and loads asked for
 * during a frame are only recorded, and endOfFrame or applyPendingLoad carries them out.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Format.h"
#include "engine/core/Sink.h"

namespace engine {

template <class F>
bool Engine::guard(const Behaviour& b, Step step, F&& call, std::string_view message) {
    // Puts back the behaviour that was running before, also when an exception passes through.
    // Calls nest, as when a tick broadcasts a message, and stream() reads running_ to choose a
    // generator.
    struct Running {
        const Behaviour*& slot;
        const Behaviour* outer;
        ~Running() { slot = outer; }
    } running{running_, running_};
    running_ = &b;
    try {
        call();
        return true;
    } catch (const MissingObject& e) {
        stopped(b, step, message, e.what());
    } catch (const std::out_of_range& e) {
        stopped(b, step, message, std::string("out of range: ") + e.what());
    } catch (const std::invalid_argument& e) {
        stopped(b, step, message, std::string("invalid argument: ") + e.what());
    }
    return false;
}

// Hooks belong to no behaviour, so a stop in one is counted but not reported to the observer, and
// running_ stays as it is.
template <class F>
void Engine::guardHook(F&& call) {
    try {
        call();
    } catch (const MissingObject&) {
        ++missingStops_;
    } catch (const std::out_of_range&) {
        ++missingStops_;
    } catch (const std::invalid_argument&) {
        ++missingStops_;
    }
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before. For 1970-01-01 that gives year 1969, era 4, yoe 369, doy 306 and
    // doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateTime civilFromSeconds(std::int64_t secs) {
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    // Times before 1970 leave a negative remainder. For -1 second, rem goes from -1 to 86399 and
    // days from 0 to -1, giving 23:59:59 on 1969-12-31.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March here: mp 0 is March and mp 10 is January, which is why the year is
    // raised again below for m <= 2.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    DateTime t;
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem % 3600 / 60);
    t.second = static_cast<int>(rem % 60);
    return t;
}

// Where the physics world should see an object. Objects rotated only about z (all of this
// game's) take a plain 2D composition; anything else goes through the full 3D transform.
physics::Pose poseOf(const SceneObject& o) {
    // The chain is kept child first. A depth of 32 or more fills the array, perhaps without
    // reaching the root, so that case also takes the full transform.
    const SceneObject* chain[32];
    int n = 0;
    bool flat = true;
    for (const SceneObject* a = &o; a && n < 32; a = a->parent()) {
        const Vec3& e = a->localEulerAnglesAsSet();
        if (e.x != 0 || e.y != 0) flat = false;
        chain[n++] = a;
    }
    if (!flat || n == 32) {
        const Vec3 p = o.position();
        const Vec3 s = o.lossyScale();
        return {{p.x, p.y}, o.rotation().toEuler().z, {s.x, s.y}};
    }
    const SceneObject* root = chain[n - 1];
    Vec3 pos = root->localPosition();
    float angle = root->localEulerAnglesAsSet().z;
    Vec3 scale = root->localScale();
    // Works down from the root. With a root at (1, 0) turned 90 degrees and scale 1, a child at
    // local (2, 0) lands at about (1, 2).
    for (int i = n - 2; i >= 0; --i) {
        const SceneObject* c = chain[i];
        const Vec3 lp = scale.scaled(c->localPosition());
        if (angle == 0) {
            pos.x += lp.x;
            pos.y += lp.y;
        } else {
            const float r = angle * 3.14159265358979f / 180.0f;
            const float cs = steadyCos(r), sn = steadySin(r);
            pos.x += cs * lp.x - sn * lp.y;
            pos.y += sn * lp.x + cs * lp.y;
        }
        angle += c->localEulerAnglesAsSet().z;
        scale = scale.scaled(c->localScale());
    }
    return {{pos.x, pos.y}, angle == 0 ? 0.0f : wrapDegrees(angle), {scale.x, scale.y}};
}

// Compared exactly, without a tolerance: any difference, however small, is a move that must reach
// the physics world.
bool samePose(const physics::Pose& a, const physics::Pose& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.angleDeg == b.angleDeg &&
           a.scale.x == b.scale.x && a.scale.y == b.scale.y;
}

}  // namespace

// Both generators are seeded from one number, so a seed fixes both sequences. No scene is current
// until one is loaded.
Engine::Engine(Platform& platform, Store& store, const Registry& registry, const SceneSource& scenes,
               std::uint32_t seed)
    : platform_(platform),
      store_(store),
      registry_(registry),
      scenes_(scenes),
      rng_(seed),
      keptRng_(seed ^ 0x9E3779B9u),
      kept_(std::make_unique<Scene>()),
      physics_(std::make_unique<physics::World>()) {
    kept_->name = "DontDestroyOnLoad";
}

Engine::~Engine() {
    // Objects go before the physics world that holds their bodies.
    if (current_) unloadScene(*current_);
    unloadScene(*kept_);
}

const Assets& Engine::assets() const { return scenes_.assets(); }

const std::string& Engine::sceneName() const {
    static const std::string none;
    return current_ ? current_->name : none;
}

// --- Scenes ---------------------------------------------------------------------------

void Engine::loadScene(int index) {
    if (index < 0 || index >= scenes_.sceneCount()) missing("scene index " + std::to_string(index));
    // A redirect replaces one load only, and only once a scene is current. It is cleared even when
    // its name is unknown, and the asked index then stands.
    if (current_ && !redirect_.empty()) {
        const int target = scenes_.indexOf(redirect_);
        redirect_.clear();
        if (target >= 0) index = target;
    }
    // A later request overwrites an earlier one. The load happens at once only outside a frame
    // with no scene current; otherwise it waits for the end of a frame, because the caller may be
    // part of the scene that would be freed.
    pendingLoad_ = index;
    if (!inFrame_ && !current_) applyPendingLoad();
}

void Engine::loadScene(std::string_view name) {
    const int index = scenes_.indexOf(name);
    if (index < 0) missing("scene '" + std::string(name) + "'");
    loadScene(index);
}

void Engine::applyPendingLoad() {
    if (!pendingLoad_) return;
    // Taken and cleared before loading, so that a load asked for by the new scene's creation calls
    // stays pending instead of being lost.
    const int index = *pendingLoad_;
    pendingLoad_.reset();
    doLoad(index);
}

void Engine::doLoad(int index) {
    for (auto& hook : loadHooks_) {
        const int instead = hook(index);
        if (instead >= 0 && instead < scenes_.sceneCount()) index = instead;
    }
    // The old scene goes while its physics world still exists, since forget destroys its bodies
    // there.
    if (current_) {
        unloadScene(*current_);
        current_.reset();
    }
    freshPhysicsWorld();
    accumulator_ = 0;
    spawnRefusalTold_ = false;
    std::vector<Problem> problems;
    auto roots = scenes_.buildScene(index, problems);
    for (const auto& p : problems) standardError() << "scene data: " << p.text() << "\n";

    current_ = std::make_unique<Scene>();
    hierarchyChanged();
    current_->name = scenes_.nameOf(index);
    current_->index = index;
    current_->roots = std::move(roots);
    for (auto& r : current_->roots) {
        r->scene_ = current_.get();
        registerTree(*r);
    }
    // Creation calls only after the whole scene is built and registered.
    for (std::size_t i = 0; i < current_->roots.size(); ++i) awakeTree(*current_->roots[i]);
    for (auto& hook : sceneHooks_) guardHook(hook);
}

// Each scene begins in a physics world of its own: the bodies that earlier scenes made and
// destroyed would otherwise change the order in which this one's contacts are found, and with
// it the simulation, so that a run would not play the same way twice. The bodies of the objects
// kept across loads are made again in the new world at the next step (at rest).
void Engine::freshPhysicsWorld() {
    // Gravity lives in the world about to be replaced, so it is carried over by hand.
    const Vec2 g = gravity();
    for (SceneObject* o : withBodies_) {
        // An id left in place would name a body of the old world. Clearing it and queuing the
        // object lets syncBody create a new body.
        if (!o->body_->id) continue;
        o->body_->id.reset();
        if (!o->moved_) {
            o->moved_ = true;
            movedObjects_.push_back(o);
        }
    }
    physics_ = std::make_unique<physics::World>();
    contacts_.clear();
    setGravity(g);
}

void Engine::keepAcrossLoads(SceneObject& object) {
    if (object.parent_) object.setParent(nullptr, true);
    if (object.scene_ == kept_.get()) return;
    std::shared_ptr<SceneObject> owned;
    if (object.scene_) {
        auto& roots = object.scene_->roots;
        auto it = std::find_if(roots.begin(), roots.end(), [&](const auto& p) { return p.get() == &object; });
        if (it != roots.end()) {
            // Ownership moves from one scene's roots to the other's; holding it in between keeps
            // the object alive while its old entry is erased.
            owned = std::move(*it);
            roots.erase(it);
        }
    }
    if (!owned) owned = object.shared_from_this();
    object.scene_ = kept_.get();
    kept_->roots.push_back(std::move(owned));
    hierarchyChanged();
}

void Engine::unloadScene(Scene& scene) {
    // forget leaves this list alone when handed a scene's own roots, so the clear below is what
    // frees the trees.
    forget(scene.roots);
    scene.roots.clear();
}

// --- Registration ---------------------------------------------------------------------

void Engine::registerTree(SceneObject& root) {
    // Each behaviour must already have class_ set, as it is read below. Every object starts out as
    // moved, which makes the next sync create its body if it is active.
    forEachInTree(root, [this](SceneObject& o) {
        ++liveObjects_;
        o.engine_ = this;
        o.moved_ = true;
        movedObjects_.push_back(&o);
        indexName(o);
        if (o.body_) {
            o.body_->sequence = ++bodiesRegistered_;
            withBodies_.push_back(&o);
            if (o.body_->def.type == physics::BodyType::Dynamic) dynamicBodies_.push_back(&o);
        }
        if (o.camera_) {
            cameras_.push_back(&o);
            hierarchyChanged();
        }
        if (o.trail_) withTrails_.push_back(&o);
        for (auto& b : o.behaviours_) {
            const ClassInfo* cls = b->class_;
            registerBehaviour(o, *b, *cls);
        }
    });
}

void Engine::registerBehaviour(SceneObject& obj, Behaviour& b, const ClassInfo& cls) {
    b.object_ = &obj;
    b.engine_ = this;
    b.class_ = &cls;
    b.createdFrame_ = creationFrame();
    // Registration order is also the order of ticks and starts.
    behaviours_.push_back(&b);
    pendingStarts_.push_back(&b);
}

void Engine::awakeTree(SceneObject& root) {
    forEachInTree(root, [this](SceneObject& o) {
        if (o.audio_ && o.audio_->playOnStart) o.audio_->play(realTime_);
        // Walked by index with the size read afresh, because a creation call may attach more
        // behaviours and make the vector reallocate. b itself stays put, as the vector holds
        // pointers.
        for (std::size_t i = 0; i < o.behaviours_.size(); ++i) {
            Behaviour* b = o.behaviours_[i].get();
            if (b->awoken_) continue;
            b->awoken_ = true;
            guard(*b, Step::creation, [b] { b->awake(); });
        }
    });
}

void Engine::indexName(SceneObject& obj) {
    obj.nameId_ = names_.intern(obj.name_);
    if (obj.nameId_ >= named_.size()) named_.resize(obj.nameId_ + 1);
    named_[obj.nameId_].push_back(&obj);
}

void Engine::unindexName(SceneObject& obj) {
    auto& v = named_[obj.nameId_];
    v.erase(std::remove(v.begin(), v.end(), &obj), v.end());
}

// Unregisters whole trees and frees them: their behaviours get no more calls, their bodies
// leave the physics world and their names are no longer found.
void Engine::forget(const std::vector<std::shared_ptr<SceneObject>>& dying) {
    // What the trees held says which of the engine's lists can hold them.
    bool bodies = false, moved = false, cameras = false, trails = false, behaviours = false;
    for (const auto& root : dying) {
        forEachInTree(*root, [&](SceneObject& o) {
            if (o.destroyed_) return;
            o.destroyed_ = true;
            --liveObjects_;
            bodies |= o.body_ != nullptr;
            moved |= o.moved_;
            cameras |= o.camera_ != nullptr;
            trails |= o.trail_ != nullptr;
            behaviours |= !o.behaviours_.empty();
            releaseBodies(o);
            unindexName(o);
            // Broadcasts, ticks and contacts test this flag, so the calls stop even before the
            // lists are compacted.
            for (auto& b : o.behaviours_) b->dead_ = true;
            o.severReferences();
        });
    }
    auto gone = [](SceneObject* o) { return o->destroyed_; };
    auto drop = [&gone](std::vector<SceneObject*>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
    };
    if (bodies) {
        drop(withBodies_);
        drop(dynamicBodies_);
    }
    if (moved) drop(movedObjects_);
    if (trails) drop(withTrails_);
    if (cameras) {
        drop(cameras_);
        hierarchyChanged();
    }
    if (behaviours) forgetDeadBehaviours();
    // Detach: with the owning pointers gone the trees are freed and every Ref to them empties.
    for (const auto& root : dying) {
        SceneObject& o = *root;
        if (o.parent_) {
            auto& sib = o.parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), root), sib.end());
            o.parent_ = nullptr;
        } else if (o.scene_) {
            auto& roots = o.scene_->roots;
            // When dying is the scene's own root list, erasing here would change the vector being
            // walked; unloadScene clears it afterwards.
            if (&roots != &dying) roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
            o.scene_ = nullptr;
        }
    }
}

// Compacting shifts positions, while runStarts and runTicks walk these lists by index up to a size
// taken beforehand. It must therefore run after them, as it does from endOfFrame and scene
// unloads.
void Engine::forgetDeadBehaviours() {
    auto dead = [](const Behaviour* b) { return b->dead_; };
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), dead), behaviours_.end());
    pendingStarts_.erase(std::remove_if(pendingStarts_.begin(), pendingStarts_.end(), dead), pendingStarts_.end());
}

void Engine::reshapeBody(SceneObject& o) {
    releaseBodies(o);
    o.touch();
}

void Engine::releaseBodies(SceneObject& o) {
    if (o.body_ && o.body_->id) {
        physics_->destroyBody(*o.body_->id);
        o.body_->id.reset();
    }
}

// --- Objects --------------------------------------------------------------------------

std::shared_ptr<SceneObject> Engine::cloneTree(const SceneObject& src,
                                               std::vector<std::pair<const SceneObject*, SceneObject*>>& map) {
    // Builds the copy without scene or registration and records each original beside its copy,
    // parents before children. Public fields are not filled here: spawn does that once the map is
    // complete, because a reference may lead to an object copied later.
    auto copy = std::make_shared<SceneObject>(src.name_);
    SceneObject& c = *copy;
    map.emplace_back(&src, &c);
    c.tag_ = src.tag_;
    c.active_ = src.active_;
    c.template_ = src.template_;
    c.localPos_ = src.localPos_;
    c.localEuler_ = src.localEuler_;
    c.localScale_ = src.localScale_;
    if (src.sprite_) c.sprite_ = std::make_unique<Sprite>(*src.sprite_);
    if (src.text_) c.text_ = std::make_unique<TextLabel>(*src.text_);
    if (src.trail_) {
        c.trail_ = std::make_unique<Trail>(*src.trail_);
        c.trail_->points.clear();
    }
    if (src.audio_) {
        c.audio_ = std::make_unique<AudioSource>();
        c.audio_->clip = src.audio_->clip;
        c.audio_->loop = src.audio_->loop;
        c.audio_->volume = src.audio_->volume;
        c.audio_->playOnStart = src.audio_->playOnStart;
    }
    if (src.camera_) c.camera_ = std::make_unique<Camera>(*src.camera_);
    if (src.body_) {
        // The id is not taken over, since an id shared by two objects would let both drive one
        // physics body.
        c.body_ = std::make_unique<Body>();
        c.body_->def = src.body_->def;
        c.body_->colliders = src.body_->colliders;
    }
    for (const auto& b : src.behaviours_) {
        // spawn skips behaviours by this same test when it pairs the two lists; if the tests
        // differed, fields would be copied into the wrong behaviour.
        if (b->dead_ || !b->class_) continue;
        auto nb = b->class_->create();
        nb->class_ = b->class_;
        c.behaviours_.push_back(std::move(nb));
    }
    for (const auto& child : src.children_) {
        auto cc = cloneTree(*child, map);
        cc->parent_ = &c;
        c.children_.push_back(std::move(cc));
    }
    return copy;
}

Ref Engine::spawn(const Ref& original) {
    SceneObject& src = *original;
    // A template's stored local values serve as its pose, while a live object may hang under a
    // parent and so is copied at its world pose.
    const bool isTemplate = src.prototype_;
    const Vec3 pos = isTemplate ? src.localPos_ : src.position();
    const Quat rot = isTemplate ? Quat::fromEuler(src.localEuler_) : src.rotation();
    return spawn(original, pos, rot);
}

Ref Engine::spawn(const Ref& original, Vec3 position, Quat rotation) {
    SceneObject& src = *original;
    if (!current_) missing("scene to spawn into");
    std::size_t objects = 0;
    forEachInTree(src, [&objects](SceneObject&) { ++objects; });
    // Counts the whole tree before building any of it. With room for 2 more objects, a tree of 2
    // passes and a tree of 3 is refused.
    const bool tooMany = liveObjects_ + objects > kMaxLiveObjects;
    // The depth limit catches creation calls that spawn objects whose creation calls spawn again,
    // which could otherwise exhaust the stack.
    if (tooMany || spawnDepth_ >= kMaxSpawnDepth) {
        const std::string name = withControlsEscaped(src.template_.empty() ? src.name_ : src.template_);
        if (!spawnRefusalTold_) {
            spawnRefusalTold_ = true;
            platform_.log(tooMany ? "engine: " + std::to_string(liveObjects_) + " objects are alive, " +
                                        std::to_string(kMaxLiveObjects) + " at most; '" + name +
                                        "' and further spawns past that are refused until the next scene load"
                                  : "engine: '" + name + "' is spawned " + std::to_string(kMaxSpawnDepth) +
                                        " deep in the creation calls of spawns; refused until the next scene load");
        }
        missing("room to spawn '" + name + "'");
    }
    std::vector<std::pair<const SceneObject*, SceneObject*>> map;
    auto root = cloneTree(src, map);
    root->parent_ = nullptr;
    root->localPos_ = position;
    root->localEuler_ = rotation.toEuler();
    if (src.prototype_) root->template_ = src.template_.empty() ? src.name_ : src.template_;

    // Public fields, with references into the original redirected into the copy.
    auto remap = [&map](const Ref& r) -> Ref {
        // A reference to anything outside the original tree, or an empty one, finds no pair and is
        // returned unchanged.
        SceneObject* o = r.get();
        for (const auto& [from, to] : map) {
            if (from == o) return Ref(to);
        }
        return r;
    };
    for (const auto& [from, to] : map) {
        // j counts only the behaviours cloneTree recreated, so it falls behind the original's
        // position after a skipped one.
        std::size_t j = 0;
        for (const auto& b : from->behaviours_) {
            if (b->dead_ || !b->class_) continue;
            Behaviour& nb = *to->behaviours_[j++];
            for (const FieldInfo& f : b->class_->fields) {
                if (f.isPublic) copyField(*b, nb, f, remap);
            }
        }
    }
    // By now the fields are filled, so the creation calls run by awakeTree find the copied values
    // and the redirected references.
    root->scene_ = current_.get();
    current_->roots.push_back(root);
    registerTree(*root);
    {
        // Lowers the depth again even when an exception leaves awakeTree; otherwise spawns that
        // are not nested would slowly use up the limit.
        struct Nested {
            int& depth;
            explicit Nested(int& d) : depth(++d) {}
            ~Nested() { --depth; }
        } nested(spawnDepth_);
        awakeTree(*root);
    }
    return Ref(root.get());
}

void Engine::destroy(SceneObject& object, float delay) {
    if (object.prototype_ || object.destroyed_) return;
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    // The earliest deadline wins: with one set for time 5, a call at time 2 with delay 1 moves it
    // to 3, and a later call cannot push it back.
    object.destroyAt_ = std::min(object.destroyAt_, gameTime_ + delay);
    if (delay == 0) object.destroyMarked_ = true;
    // Repeated calls add further entries, which endOfFrame sorts out. Nothing is freed here, so
    // the caller may go on using the object for the rest of the frame.
    pendingDestroy_.push_back({object.weak_from_this(), &object});
}

Behaviour& Engine::attach(SceneObject& object, const ClassInfo& cls) {
    if (object.prototype_ || object.destroyed_) missing("live object to attach to");
    auto b = cls.create();
    Behaviour& ref = *b;
    b->class_ = &cls;
    object.behaviours_.push_back(std::move(b));
    // Registered first, so object() and engine() work inside the creation call. The behaviour
    // stays attached even when that call is stopped.
    registerBehaviour(object, ref, cls);
    ref.awoken_ = true;
    guard(ref, Step::creation, [&ref] { ref.awake(); });
    return ref;
}

void Engine::broadcast(SceneObject& target, std::string_view message, MessageArg arg) {
    const std::uint64_t key = NameTable::hash(message);
    forEachInTree(target, [&](SceneObject& o) {
        for (std::size_t i = 0; i < o.behaviours_.size(); ++i) {
            Behaviour* b = o.behaviours_[i].get();
            if (b->dead_ || !b->class_) continue;
            const HandlerInfo* h = b->class_->handler(message, key);
            if (!h) continue;
            guard(
                *b, Step::message, [&] { h->call(*b, arg); }, message);
        }
    });
}

// --- Random ---------------------------------------------------------------------------

std::mt19937& Engine::stream() {
    // Draws made while a kept object's behaviour runs come from a generator of their own, so they
    // do not shift the numbers the scene's objects get. Outside any behaviour the scene's
    // generator is used.
    const SceneObject* o = running_ ? running_->object_ : nullptr;
    return o && o->scene() == kept_.get() ? keptRng_ : rng_;
}

int Engine::randomInt(int a, int b) {
    // The upper end is excluded. An empty range returns a without drawing, so the sequence does
    // not advance.
    if (a >= b) return a;
    // Worked out in 64 bits because b - a can overflow an int. For 3 and 7 the span is 4, and a
    // draw of 10 gives 3 + 10 % 4 = 5.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    return static_cast<int>(a + static_cast<std::int64_t>(stream()() % span));
}

float Engine::randomFloat(float a, float b) {
    // u runs from 0 to 1 with both ends possible, so b itself can be returned. For 2 and 4, u =
    // 0.25 gives 2.5.
    const double u = static_cast<double>(stream()()) / static_cast<double>(std::mt19937::max());
    return static_cast<float>(a + (static_cast<double>(b) - a) * u);
}

// --- Physics --------------------------------------------------------------------------

void Engine::setGravity(Vec2 g) { physics_->setGravity({g.x, g.y}); }

Vec2 Engine::gravity() const {
    const auto g = physics_->gravity();
    return {g.x, g.y};
}

Ref Engine::hitTest(Vec3 worldPoint) {
    // Moves made earlier in the frame may not have reached the physics world yet. Bodies come
    // first, since syncDrawOrders updates only those that exist.
    syncBodies();
    syncDrawOrders();
    return Ref(static_cast<SceneObject*>(physics_->hitTest({worldPoint.x, worldPoint.y})));
}

// Only an object that moved (or changed its active flag) since the last sync, or one under
// it, can stand elsewhere than the physics world has it. Those bodies are synced in the order
// the engine registered them, the order a sync of every body would take.
void Engine::syncBodies() {
    syncing_.clear();
    for (SceneObject* moved : movedObjects_) {
        // A child's pose depends on its parents, so everything under a moved object is gathered
        // too. An object is gathered twice when both it and a parent moved; the sort below puts
        // such duplicates side by side for unique to remove.
        forEachInTree(*moved, [this](SceneObject& o) {
            if (o.body_ && o.body_->sequence != 0) syncing_.push_back(&o);
        });
    }
    std::sort(syncing_.begin(), syncing_.end(),
              [](const SceneObject* a, const SceneObject* b) { return a->body_->sequence < b->body_->sequence; });
    syncing_.erase(std::unique(syncing_.begin(), syncing_.end()), syncing_.end());
    for (SceneObject* o : syncing_) syncBody(*o);
    for (SceneObject* o : movedObjects_) o->moved_ = false;
    movedObjects_.clear();
}

void Engine::syncBody(SceneObject& o) {
    Body& body = *o.body_;
    if (!o.activeInHierarchy()) {
        releaseBodies(o);
        return;
    }
    const int order = o.sprite_ ? o.sprite_->order : 0;
    const physics::Pose pose = poseOf(o);
    if (!body.id) {
        // A copy takes the owner and draw order, leaving the object's own colliders as they were.
        // The owner pointer is what hitTest and deliverContacts cast back to a SceneObject.
        std::vector<physics::Collider> cs = body.colliders;
        for (auto& c : cs) {
            c.owner = &o;
            c.drawOrder = order;
        }
        body.id = physics_->createBody(body.def, cs, pose);
        body.synced = pose;
        body.syncedOrder = order;
        return;
    }
    if (!samePose(pose, body.synced)) {
        physics_->setPose(*body.id, pose);
        body.synced = pose;
    }
    if (order != body.syncedOrder) {
        physics_->setDrawOrder(*body.id, order);
        body.syncedOrder = order;
    }
}

// Draw orders only decide which collider a hit test returns: they are brought up to date for
// every body just before one.
void Engine::syncDrawOrders() {
    for (SceneObject* o : withBodies_) {
        Body& body = *o->body_;
        const int order = o->sprite_ ? o->sprite_->order : 0;
        if (body.id && order != body.syncedOrder) {
            physics_->setDrawOrder(*body.id, order);
            body.syncedOrder = order;
        }
    }
}

void Engine::writeBackBodies() {
    for (SceneObject* o : dynamicBodies_) {
        Body& body = *o->body_;
        if (!body.id) continue;
        const physics::Pose p = physics_->pose(*body.id);
        const bool turns = !body.def.fixedRotation;
        if (!o->parent_ && o->localEuler_.x == 0 && o->localEuler_.y == 0) {
            // A root turned only about z (the usual case): write the values straight in. Its
            // own body is in step with the simulation now; only what hangs under it moved.
            o->localPos_.x = p.position.x;
            o->localPos_.y = p.position.y;
            if (turns) o->localEuler_.z = p.angleDeg;
            if (!o->children_.empty()) o->touch();
        } else {
            // The simulation works in world space, so a child goes through the setters rather than
            // its local fields. It is also flat, so z and the x and y angles are taken from the
            // object.
            o->setPosition({p.position.x, p.position.y, o->position().z});
            if (turns) {
                const Vec3 e = o->eulerAngles();
                o->setRotation(Quat::fromEuler({e.x, e.y, p.angleDeg}));
            }
        }
        // The object now says where the simulation put it; only a later move by code
        // makes the next sync differ.
        body.synced = poseOf(*o);
    }
}

void Engine::deliverContacts() {
    for (const auto& c : contacts_) {
        auto* a = static_cast<SceneObject*>(c.a);
        auto* b = static_cast<SceneObject*>(c.b);
        if (!a || !b || a->destroyed_ || b->destroyed_) continue;
        auto deliver = [this](SceneObject& self, SceneObject& other) {
            for (std::size_t i = 0; i < self.behaviours_.size(); ++i) {
                Behaviour* beh = self.behaviours_[i].get();
                if (beh->dead_) continue;
                guard(*beh, Step::contact, [&] { beh->onContact(other); });
            }
        };
        // Both sides are told, a's behaviours first. A destroy called by a does not silence b, as
        // it takes effect at the end of the frame.
        deliver(*a, *b);
        deliver(*b, *a);
    }
    contacts_.clear();
}

void Engine::runPhysics() {
    // Frame time is saved up and spent in fixed steps: a frame of 2.5 steps runs two and carries
    // half a step over to the next.
    accumulator_ += delta_;
    int steps = 0;
    // The small tolerance lets a sum that rounding left just under a full step count as one.
    while (accumulator_ >= kPhysicsStep * (1.0 - 1e-6)) {
        if (steps == kMaxPhysicsStepsPerFrame) {
            accumulator_ = 0;  // after a hitch: drop the backlog rather than spiral
            break;
        }
        // Synced before each step, not once per frame, because contact calls of the step before
        // may have moved objects.
        syncBodies();
        contacts_.clear();
        physics_->step(kPhysicsStep, contacts_);
        writeBackBodies();
        deliverContacts();
        accumulator_ -= kPhysicsStep;
        ++steps;
    }
    if (accumulator_ < 0) accumulator_ = 0;
}

// --- Camera ---------------------------------------------------------------------------

SceneObject* Engine::findMainCamera() const {
    SceneObject* found = nullptr;
    SceneObject* fallback = nullptr;
    for (SceneObject* o : cameras_) {
        if (o->destroyed_ || !o->activeInHierarchy() || !o->camera_->main) continue;
        if (current_ && o->scene() == current_.get()) {
            found = o;
            break;
        }
        if (!fallback) fallback = o;
    }
    mainCamera_ = found ? found : fallback;
    mainCameraEpoch_ = hierarchyEpoch_;
    cameraWasMain_.clear();
    for (const SceneObject* o : cameras_) cameraWasMain_.push_back(o->camera_->main);
    return mainCamera_;
}

Vec3 Engine::screenToWorld(Vec2 px) const {
    SceneObject* cam = mainCamera();
    if (!cam) missing("main camera");
    const Vec2 screen = platform_.screenSize();
    // orthographicSize is half the height of the view. With size 5 and a screen 600 pixels high,
    // one pixel is 10 / 600 units; a point 300 pixels above the middle is 5 units above the
    // camera, as screen y grows downward.
    const float unitsPerPx = 2.0f * cam->camera_->orthographicSize / screen.y;
    const Vec3 c = cam->position();
    return {c.x + (px.x - screen.x * 0.5f) * unitsPerPx, c.y - (px.y - screen.y * 0.5f) * unitsPerPx, 0};
}

Vec2 Engine::worldToScreen(Vec3 world) const {
    SceneObject* cam = mainCamera();
    if (!cam) missing("main camera");
    const Vec2 screen = platform_.screenSize();
    // The inverse of the scale in screenToWorld. In the same example it is 60, so 5 units above
    // the camera gives 300 - 5 * 60 = 0, the top edge.
    const float pxPerUnit = screen.y / (2.0f * cam->camera_->orthographicSize);
    const Vec3 c = cam->position();
    return {screen.x * 0.5f + (world.x - c.x) * pxPerUnit, screen.y * 0.5f - (world.y - c.y) * pxPerUnit};
}

// --- Platform -------------------------------------------------------------------------

DateTime Engine::now() const {
    // The platform's start time plus the whole seconds of realTime_, so timeScale_ and suspension
    // do not hold it back. A start at 23:59:50 and 15.7 seconds give 00:00:05 on the next day.
    const DateTime s = platform_.startDateTime();
    const std::int64_t base =
        daysFromCivil(s.year, static_cast<unsigned>(s.month), static_cast<unsigned>(s.day)) * 86400 +
        std::int64_t{s.hour} * 3600 + std::int64_t{s.minute} * 60 + s.second;
    return civilFromSeconds(base + static_cast<std::int64_t>(std::floor(realTime_)));
}

// --- The frame ------------------------------------------------------------------------

void Engine::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    for (auto& handler : hiddenHandlers_) guardHook([&] { handler(hidden); });
}

void Engine::frame(double realDelta) {
    inFrame_ = true;
    // A bad time step counts as zero, and a long one is cut to kMaxFrameDelta below so that a
    // pause does not arrive as one jump.
    if (!std::isfinite(realDelta) || realDelta < 0) realDelta = 0;
    unscaledDelta_ = static_cast<float>(std::min<double>(realDelta, kMaxFrameDelta));
    realTime_ += unscaledDelta_;

    for (auto& hook : frameHooks_) hook();
    store_.poll();

    frameSuspended_ = suspended_;
    // While suspended, game time stands still and no starts or ticks run. Waiting presses are
    // thrown away so they do not act on resuming, and due destructions and loads wait.
    if (suspended_) {
        delta_ = 0;
        queuedPresses_.clear();
        pressed_ = false;
        sampleTrails();
        ++frame_;
        inFrame_ = false;
        return;
    }
    delta_ = unscaledDelta_ * timeScale_;
    gameTime_ += delta_;

    // One press is used per frame and the rest stay queued, so two quick presses reach behaviours
    // in two frames.
    pressed_ = !queuedPresses_.empty();
    if (pressed_) {
        pointer_ = {std::round(queuedPresses_.front().x), std::round(queuedPresses_.front().y)};
        queuedPresses_.erase(queuedPresses_.begin());
    }

    // The order matters: a behaviour starts before its first tick, physics sees the moves of this
    // frame's ticks, and a load comes after them all because it frees the scene they were walking.
    runStarts();
    runTicks();
    runPhysics();
    endOfFrame();
    if (pendingLoad_) applyPendingLoad();
    sampleTrails();
    ++frame_;
    inFrame_ = false;
}

void Engine::runStarts() {
    // Behaviours created by these starts join the list behind the ones there now and wait.
    const std::size_t n = pendingStarts_.size();
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = pendingStarts_[i];
        // Those created this frame, or inactive now, are moved to the front in their old order and
        // tried again next frame.
        if (b->createdFrame_ >= frame_ || !b->object_->activeInHierarchy()) {
            pendingStarts_[waiting++] = b;
            continue;
        }
        b->started_ = true;
        guard(*b, Step::start, [b] { b->start(); });
    }
    // Entries from waiting to n have started. With n = 5, two waiting and one added meanwhile,
    // positions 2 to 4 go, leaving the two and the new one.
    pendingStarts_.erase(pendingStarts_.begin() + static_cast<std::ptrdiff_t>(waiting),
                         pendingStarts_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Engine::runTicks() {
    // Fixed before the loop, so behaviours added by ticks are not visited; entries are read by
    // index because adding may reallocate the list.
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (!b->started_ || b->dead_ || !b->object_->activeInHierarchy()) continue;
        guard(*b, Step::tick, [b] { b->update(); });
    }
}

void Engine::sampleTrails() {
    const double now = gameTime_;
    for (SceneObject* o : withTrails_) {
        Trail& t = *o->trail_;
        while (!t.points.empty() && now - t.points.front().born > t.time) t.points.pop_front();
        if (!o->activeInHierarchy()) continue;
        const Vec3 p = o->position();
        // A new point once the object has moved a little; the head follows it when drawn.
        const float minStep = std::max(0.02f, t.width * 0.25f);
        // Compared as squares, in x and y only. A width of 0.4 asks for a step of 0.1, a width of
        // 0.04 for the minimum 0.02.
        if (!t.points.empty()) {
            const Vec3 d = p - t.points.back().position;
            if (d.x * d.x + d.y * d.y < minStep * minStep) continue;
        }
        t.points.push_back({p, now});
    }
}

void Engine::endOfFrame() {
    // Objects whose destruction is due.
    std::vector<std::shared_ptr<SceneObject>> dying;
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < pendingDestroy_.size(); ++i) {
        PendingDestroy& p = pendingDestroy_[i];
        // The weak pointer is tested first, since the raw one may not be followed once the object
        // is freed.
        if (p.owner.expired() || p.object->destroyed_) continue;
        if (gameTime_ >= p.object->destroyAt_) {
            std::shared_ptr<SceneObject> o = p.owner.lock();
            if (std::find(dying.begin(), dying.end(), o) == dying.end()) dying.push_back(std::move(o));
        } else if (waiting++ != i) {
            pendingDestroy_[waiting - 1] = std::move(p);
        }
    }
    pendingDestroy_.resize(waiting);
    // A destroyed ancestor takes its descendants: keep only the topmost of each tree.
    if (dying.size() > 1) {
        auto covered = [&dying](const SceneObject* o) {
            for (const SceneObject* a = o->parent(); a; a = a->parent()) {
                for (const auto& d : dying) {
                    if (d.get() == a) return true;
                }
            }
            return false;
        };
        std::vector<std::shared_ptr<SceneObject>> tops;
        for (auto& d : dying) {
            if (!covered(d.get())) tops.push_back(d);
        }
        dying = std::move(tops);
    }

    // Behaviours removed from their objects.
    std::vector<std::pair<SceneObject*, Behaviour*>> removed;
    if (removalsPending_) {
        removalsPending_ = false;
        for (Behaviour* b : behaviours_) {
            if (b->removeMarked_ && !b->dead_) {
                b->dead_ = true;
                removed.emplace_back(b->object_, b);
            }
        }
    }
    if (!dying.empty()) forget(dying);
    if (!removed.empty()) {
        forgetDeadBehaviours();
        for (auto& [obj, b] : removed) {
            // dying still holds the destroyed trees here, so obj can be read.
            if (obj->destroyed_) continue;  // freed with its object
            auto& v = obj->behaviours_;
            v.erase(std::remove_if(v.begin(), v.end(), [b = b](const auto& p) { return p.get() == b; }), v.end());
        }
    }
}

// --- Missing-object stops -------------------------------------------------------------

const char* stepName(Step step) {
    // Indexed by the value of Step, so the names must follow the order of its enumerators.
    static constexpr const char* kNames[] = {"creation", "start", "tick", "contact", "message handler"};
    return kNames[static_cast<std::size_t>(step)];
}

std::string Stop::text() const {
    std::string out = "stop: ";
    out += stepName(step);
    if (step == Step::message) out += " '" + withControlsEscaped(message) + "'";
    out += " of '" + withControlsEscaped(behaviour.classInfo().name) + "'";
    out += " on '" + withControlsEscaped(behaviour.object().path()) + "': ";
    out += withControlsEscaped(reason);
    return out;
}

void Engine::stopped(const Behaviour& b, Step step, std::string_view message, std::string_view reason) {
    ++missingStops_;
    if (stopObserver_) stopObserver_(Stop{b, step, message, reason});
}

// --- Inspection -----------------------------------------------------------------------

std::vector<const Scene*> Engine::loadedScenes() const {
    std::vector<const Scene*> out;
    if (current_) out.push_back(current_.get());
    out.push_back(kept_.get());
    return out;
}

void Engine::forEachObject(FunctionRef<void(SceneObject&)> fn) const {
    for (const Scene* s : loadedScenes()) {
        // Walked by index, so roots that fn adds are visited too and a reallocation does not upset
        // the loop.
        for (std::size_t i = 0; i < s->roots.size(); ++i) forEachInTree(*s->roots[i], fn);
    }
}

}  // namespace engine
