#pragma once
// The engine: loaded scenes, the frame loop, time, random numbers, physics, input, the main
// camera and the platform services (store, log, language, clock, links, quitting, audio,
// vibration), and whether the player can see the game at all.
//
// The frame, in this order:
//  1. The real delta, capped at kMaxFrameDelta, advances the clock (unscaled time).
//  2. Hand-overs: the frame hooks run (values that other threads left in atomic slots), and
//     the store tells what it has to say and takes in what others saved (Store::poll()).
//     While the loop is suspended (a full-screen overlay covers the game) the frame ends
//     here: no game time, no input (presses go to the overlay), no starts, ticks or physics.
//     Otherwise the frame delta is the real delta times the time scale and game time
//     advances; the first frame after a resume carries only its own delta.
//  3. Input: the presses of this frame become visible to pointerPressed().
//  4. Pending starts, in creation order.
//  5. Frame ticks, in creation order.
//  6. Physics: the fixed steps that are due on scaled time (accumulator), each followed by
//     the delivery of every contact-begin of that step to the behaviours of both objects.
//  7. Due removals of behaviours and destructions of objects.
//  8. The requested scene load, if any (several requests in one frame: the last wins).
//  9. Trails: each trail drops the points older than its time and, when its object has moved
//     a little, takes the object's position as a new point (also while suspended).
// Time scale 0: frame delta 0, no physics step, but input, starts and ticks still run.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Behaviour.h"
#include "engine/core/NameTable.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/SceneSource.h"
#include "engine/core/Services.h"
#include "engine/core/Store.h"
#include "engine/physics/Physics.h"

namespace engine {

class Replays;

constexpr float kMaxFrameDelta = 1.0f / 3.0f;
constexpr float kPhysicsStep = 1.0f / 60.0f;
constexpr int kMaxPhysicsStepsPerFrame = 8;

// The step of a behaviour that the missing-object stop can end.
enum class Step : std::uint8_t { creation, start, tick, contact, message };
// "creation", "start", "tick", "contact", "message handler".
const char* stepName(Step step);

// One missing-object stop, as the engine hands it to its stop observer. The references are
// valid only during the observer's call.
struct Stop {
    const Behaviour& behaviour;  // whose step ended
    Step step;
    std::string_view message;  // the handler's message for Step::message, else empty
    std::string_view reason;   // what was missing, or what the standard exception said
    // One line, names from data with their control characters escaped:
    // stop: message handler 'Open' of 'Door' on 'Main Camera': missing object (empty reference)
    std::string text() const;
};

class Engine {
public:
    Engine(Platform& platform, Store& store, const Registry& registry, const SceneSource& scenes, std::uint32_t seed);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- Scenes ---------------------------------------------------------------------
    // Requests a load at the end of the frame (or at once before the first frame).
    void loadScene(int index);
    void loadScene(std::string_view name);
    // When set, the first load request opens this scene instead (the runner's --scene).
    void redirectFirstLoad(std::string name) { redirect_ = std::move(name); }
    int sceneIndex() const { return current_ ? current_->index : -1; }
    const std::string& sceneName() const;
    // Keeps a root object (and its subtree) across scene loads; a child is made a root first.
    void keepAcrossLoads(SceneObject& object);
    // Runs when a scene load begins, before the current scene goes and the new one is built
    // (a load before the first frame runs it too): `index` is the scene coming, and the hook
    // returns the scene to load in its place (normally `index`).
    void addLoadHook(std::function<int(int index)> hook) { loadHooks_.push_back(std::move(hook)); }

    // --- Objects --------------------------------------------------------------------
    // An active object of exactly that name from any loaded scene, kept ones included; an
    // empty Ref when there is none. Several: the first in hierarchy order.
    Ref find(std::string_view name) const { return firstActive(names_.find(name)); }
    // The same for a name looked up often (every frame): after its first look-up here it is
    // found without hashing its text.
    Ref find(const Name& name) { return firstActive(names_.intern(name)); }
    // Copies a template or a live object's subtree; references inside the copy point into
    // the copy. The copy is a root of the current scene; its creation calls run before this
    // returns. Without a position and rotation the original's own (world) values are used.
    // Spawning is bounded: a copy that would take the objects alive past kMaxLiveObjects, or a
    // spawn nested kMaxSpawnDepth deep in the creation calls of spawns, is refused with the
    // missing-object stop, and told once per scene load on the debug log.
    static constexpr std::size_t kMaxLiveObjects = 20000;
    static constexpr int kMaxSpawnDepth = 64;
    Ref spawn(const Ref& original);
    Ref spawn(const Ref& original, Vec3 position, Quat rotation);
    // Destroys the object and its descendants at the end of the frame, or once `delay`
    // seconds of game time have passed. Until then it is still found.
    void destroy(SceneObject& object, float delay = 0);
    // Attaches a behaviour at run time: public fields at zero, creation at once, start on
    // the next frame.
    template <class T>
    T& attach(SceneObject& object) {
        return static_cast<T&>(attach(object, classOf<T>()));
    }

    // Delivers a message to every behaviour of `target` and its descendants that has a
    // handler of that name; returns when all have run. A handler ended by the missing-object
    // stop does not stop the others.
    void broadcast(SceneObject& target, std::string_view message, MessageArg arg = {});

    // --- Time -----------------------------------------------------------------------
    float deltaTime() const { return delta_; }
    float unscaledDeltaTime() const { return unscaledDelta_; }
    double gameTime() const { return gameTime_; }
    // Sets the game time (a replay starts at the game time its run started at).
    void setGameTime(double t) { gameTime_ = t; }
    double realTime() const { return realTime_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s; }
    std::int64_t frameCount() const { return frame_; }
    // Whether a frame is running now (frame() has begun and not returned).
    bool inFrame() const { return inFrame_; }

    // --- Random ---------------------------------------------------------------------
    // Two streams: behaviours of objects kept across loads draw from one, everything else from
    // the other, so the numbers a scene draws do not depend on what the kept objects did
    // before or do meanwhile (a run can be played again from its seed alone).
    int randomInt(int a, int b);          // [a, b), upper bound excluded; a >= b gives a
    float randomFloat(float a, float b);  // [a, b], both bounds included
    // Starts the scene's stream again from `seed`.
    void reseed(std::uint32_t seed) { rng_.seed(seed); }
    // A fresh seed drawn from the scene's stream.
    std::uint32_t drawSeed() { return static_cast<std::uint32_t>(rng_()); }

    // --- Physics --------------------------------------------------------------------
    void setGravity(Vec2 g);
    Vec2 gravity() const;
    // The object whose collider contains the world point (topmost in draw order), or empty.
    Ref hitTest(Vec3 worldPoint);
    // After a change to the object's `body().colliders` (a button grown wider): its body is made
    // again from them at the next sync.
    void reshapeBody(SceneObject& object);
    physics::World& physicsWorld() { return *physics_; }

    // --- Input and camera -----------------------------------------------------------
    // Queues a press at a screen pixel for the next frame (from a backend or the runner). A
    // press lands on the whole pixel nearest to it (what a replay keeps of it).
    void queuePress(Vec2 screenPx) { queuedPresses_.push_back(screenPx); }
    // Drops the presses queued for the coming frames (a replay brings its own).
    void clearPresses() { queuedPresses_.clear(); }
    // The press the next frame takes, on its whole pixel, if any.
    std::optional<Vec2> nextPress() const {
        if (queuedPresses_.empty()) return std::nullopt;
        return Vec2{std::round(queuedPresses_.front().x), std::round(queuedPresses_.front().y)};
    }
    bool pointerPressed() const { return pressed_; }
    Vec2 pointerPosition() const { return pointer_; }
    // The main camera's object of the current scene (the first active object with a camera
    // marked main), or nullptr.
    SceneObject* mainCamera() const {
        return mainCameraEpoch_ == hierarchyEpoch_ && camerasStillAsTheyWere() ? mainCamera_ : findMainCamera();
    }
    Ref mainCameraObject() const {
        SceneObject* c = mainCamera();
        return Ref(c ? c->liveness() : nullptr);
    }
    Vec3 screenToWorld(Vec2 px) const;
    Vec2 worldToScreen(Vec3 world) const;
    Vec2 screenSize() const { return platform_.screenSize(); }

    // --- Platform -------------------------------------------------------------------
    Store& store() { return store_; }
    void log(std::string_view line) { platform_.log(line); }
    bool keepsLog() const { return platform_.keepsLog(); }
    std::string systemLanguage() const { return platform_.systemLanguage(); }
    DateTime now() const;
    void openLink(std::string_view url) { platform_.openLink(url); }
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    bool canQuit() const { return platform_.canQuit(); }
    void vibrate(int milliseconds) { platform_.vibrate(milliseconds); }
    float masterVolume() const { return masterVolume_; }
    void setMasterVolume(float v) { masterVolume_ = v; }
    const Assets& assets() const;
    const SceneSource& scenes() const { return scenes_; }
    // What the game hands its behaviours beside the scene (engine/core/Services.h).
    Services& services() { return services_; }

    // --- The frame loop --------------------------------------------------------------
    // Runs one frame with the real time that passed since the previous one.
    void frame(double realDelta);
    // Runs at the top of every frame, before input (hand-overs from other threads); hooks
    // also run while the loop is suspended, so they can resume it. A hook is not behaviour
    // code: the missing-object stop does not apply, whatever it throws leaves the frame.
    void addFrameHook(std::function<void()> hook) { frameHooks_.push_back(std::move(hook)); }
    // Runs after every scene load, once the scene's creation calls are done and before its
    // first start (under the missing-object stop).
    void addSceneHook(std::function<void()> hook) { sceneHooks_.push_back(std::move(hook)); }
    // Suspends the game's frames from the next frame hook on (see the frame order above).
    void suspend() { suspended_ = true; }
    void resume() { suspended_ = false; }
    bool suspended() const { return suspended_; }
    // Whether the last frame ended suspended (only its clock moved).
    bool lastFrameSuspended() const { return frameSuspended_; }

    // --- Replays ---------------------------------------------------------------------
    // The replays of the runs played here (engine/replay/Replays.h), where a session keeps
    // them; null otherwise.
    Replays* replays() const { return replays_; }
    void setReplays(Replays* replays) { replays_ = replays; }
    // True while a replay drives the frames: what the player sees is not live (nothing of it
    // is saved, no ad is shown).
    bool replaying() const { return replaying_; }
    void setReplaying(bool on) { replaying_ = on; }

    // --- Being seen -----------------------------------------------------------------
    // The front end reports whether the player can see the game: false while a page is
    // behind another tab or app or the screen is off, or a window is minimised or has lost
    // the focus. Each change runs the handlers at once (under the missing-object stop); it is
    // called between frames.
    void setHidden(bool hidden);
    bool hidden() const { return hidden_; }
    void addHiddenHandler(std::function<void(bool hidden)> handler) { hiddenHandlers_.push_back(std::move(handler)); }

    // --- Inspection (dumps, tests, renderer) ----------------------------------------
    // Every loaded scene: the current one, then the objects kept across loads.
    std::vector<const Scene*> loadedScenes() const;
    // Calls fn for every object of every loaded scene in hierarchy order.
    void forEachObject(FunctionRef<void(SceneObject&)> fn) const;
    // Missing-object stops since the engine was made.
    std::size_t missingStops() const { return missingStops_; }
    // Objects of every loaded scene, kept ones included, not yet destroyed.
    std::size_t liveObjects() const { return liveObjects_; }
    // Is told of every missing-object stop, on the frame loop, right after the stopped step
    // (the runner's --trace-stops). Without one the stops are only counted.
    void setStopObserver(std::function<void(const Stop&)> observer) { stopObserver_ = std::move(observer); }

private:
    // Runs one step of a behaviour under the missing-object stop: MissingObject, and the
    // standard out_of_range and invalid_argument of the behaviour's own code, end only this
    // call. True when it completed.
    template <class F>
    bool guard(const Behaviour& b, Step step, F&& call, std::string_view message = {});
    void stopped(const Behaviour& b, Step step, std::string_view message, std::string_view reason);
    // Runs a scene hook or a hidden handler: the missing-object stop ends only that call (it
    // is counted; no behaviour's step ended, so the stop observer is not told).
    template <class F>
    void guardHook(F&& call);

    friend class SceneObject;
    friend class Behaviour;

    // Applies a pending load now (a load requested before the first frame).
    void applyPendingLoad();
    Behaviour& attach(SceneObject& object, const ClassInfo& cls);
    template <class T>
    const ClassInfo& classOf() const;
    void doLoad(int index);
    void freshPhysicsWorld();
    void registerTree(SceneObject& root);
    void registerBehaviour(SceneObject& obj, Behaviour& b, const ClassInfo& cls);
    void awakeTree(SceneObject& root);
    Ref firstActive(NameTable::Id id) const {
        if (id >= named_.size()) return {};  // kNone, or a name no object has had
        for (SceneObject* o : named_[id]) {
            if (!o->destroyed_ && o->activeInHierarchy()) return Ref(o->liveness());
        }
        return {};
    }
    void indexName(SceneObject& obj);
    void unindexName(SceneObject& obj);
    std::mt19937& stream();
    void runStarts();
    void runTicks();
    void runPhysics();
    SceneObject* findMainCamera() const;
    bool camerasStillAsTheyWere() const {
        for (std::size_t i = 0; i < cameras_.size(); ++i) {
            if (cameras_[i]->camera_->main != cameraWasMain_[i]) return false;
        }
        return true;
    }
    // Something the main camera depends on may have changed: a camera came or went, an active
    // flag or a parent changed, or the current scene.
    void hierarchyChanged() { ++hierarchyEpoch_; }
    void syncBodies();
    void syncBody(SceneObject& o);
    void syncDrawOrders();
    void writeBackBodies();
    void deliverContacts();
    void endOfFrame();
    void sampleTrails();
    void releaseBodies(SceneObject& object);
    void forgetDeadBehaviours();
    void unloadScene(Scene& scene);
    void forget(const std::vector<std::shared_ptr<SceneObject>>& dying);
    std::shared_ptr<SceneObject> cloneTree(const SceneObject& src,
                                           std::vector<std::pair<const SceneObject*, SceneObject*>>& map);
    std::int64_t creationFrame() const { return inFrame_ ? frame_ : frame_ - 1; }

    Platform& platform_;
    Store& store_;
    const Registry& registry_;
    const SceneSource& scenes_;
    std::mt19937 rng_;                    // the scene's stream
    std::mt19937 keptRng_;                // the stream of the objects kept across loads
    const Behaviour* running_ = nullptr;  // whose step runs now (guard)

    std::unique_ptr<Scene> current_;
    std::unique_ptr<Scene> kept_;
    std::optional<int> pendingLoad_;
    std::string redirect_;
    bool loadedOnce_ = false;

    // Live objects by the id of their name, each list in registration order.
    NameTable names_;
    std::vector<std::vector<SceneObject*>> named_;
    std::vector<SceneObject*> cameras_;
    // mainCamera() as last worked out: good while the epoch is the same and every camera's
    // main flag is as it was (the flags are plain data the game may write).
    std::uint64_t hierarchyEpoch_ = 1;
    mutable std::uint64_t mainCameraEpoch_ = 0;
    mutable SceneObject* mainCamera_ = nullptr;
    mutable std::vector<char> cameraWasMain_;
    std::vector<SceneObject*> withTrails_;
    std::vector<Behaviour*> behaviours_;     // creation order
    std::vector<Behaviour*> pendingStarts_;  // not started yet, in creation order
    std::vector<SceneObject*> withBodies_;
    std::vector<SceneObject*> dynamicBodies_;  // those of withBodies_ made dynamic: the simulation moves them
    std::vector<SceneObject*> movedObjects_;   // moved since the last sync with the physics world
    std::vector<SceneObject*> syncing_;        // scratch of syncBodies
    std::uint64_t bodiesRegistered_ = 0;
    struct PendingDestroy {
        std::weak_ptr<SceneObject> owner;
        SceneObject* object;  // good while `owner` has not expired
    };
    std::vector<PendingDestroy> pendingDestroy_;
    bool removalsPending_ = false;

    std::unique_ptr<physics::World> physics_;
    std::vector<physics::ContactBegin> contacts_;
    double accumulator_ = 0;

    std::vector<Vec2> queuedPresses_;
    bool pressed_ = false;
    Vec2 pointer_;

    std::vector<std::function<void()>> frameHooks_;
    std::vector<std::function<void()>> sceneHooks_;
    std::vector<std::function<int(int)>> loadHooks_;
    std::vector<std::function<void(bool)>> hiddenHandlers_;
    bool hidden_ = false;

    float delta_ = 0;
    float unscaledDelta_ = 0;
    double gameTime_ = 0;
    double realTime_ = 0;
    float timeScale_ = 1;
    std::int64_t frame_ = 0;
    bool inFrame_ = false;
    float masterVolume_ = 1;
    bool quitRequested_ = false;
    bool suspended_ = false;
    bool frameSuspended_ = false;
    bool replaying_ = false;
    Replays* replays_ = nullptr;
    std::size_t missingStops_ = 0;
    std::size_t liveObjects_ = 0;
    int spawnDepth_ = 0;
    bool spawnRefusalTold_ = false;  // since the last scene load
    std::function<void(const Stop&)> stopObserver_;
    Services services_;
};

template <class T>
const ClassInfo& Engine::classOf() const {
    const ClassInfo* c = registry_.of<T>();
    if (!c) missing("an unregistered behaviour class");
    return *c;
}

}  // namespace engine
