#pragma once
// One game being played: what the runner's start-up builds, the same for the desktop and the
// browser, and what a front end may do with it.
//
// The start-up (Runner::start), in this order: the behaviour registry (the game's classes),
// the scene library (from the host's data files), the front end, the platform, the store (its
// file, then the --set values); then this Session: the engine (platform, store, registry,
// library, seed), the game's services, its gravity, the --scene redirect, the --trace-stops observer, the
// game's configuration hook (onEngineReady), and the start-up scene's load. The loop that follows is the runner's own
// (the desktop, headless) or the browser's animation frames, each turn Runner::step().
//
// compose() is the one frame composition (engine/draw/Compose.h), which the runner calls once a
// frame for its front end; press() and pressBack() are the one way a front end's tap or system
// back button reaches the game, through the game's overlays first. Lifetime: the registry,
// library and store outlive the engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "engine/draw/Compose.h"
#include "engine/replay/Controls.h"
#include "engine/replay/Player.h"
#include "engine/replay/Recorder.h"
#include "engine/replay/Replays.h"
#include "engine/replay/Shelf.h"
#include "engine/replay/StoreTap.h"
#include "engine/runner/GameDefinition.h"
#include "engine/store/Store.h"

namespace engine {

class Host;

// What a game is made of before it is played: its behaviour classes (the definition's
// registerBehaviours) and its scene data, read through `host` from `scenesDir`. Problems of
// the data are appended; the library is then loaded as far as it could be.
struct GameParts {
    std::unique_ptr<Registry> registry;
    std::unique_ptr<SceneLibrary> library;
};
GameParts loadGameParts(const GameDefinition& game, Host& host, const std::string& scenesDir,
                        std::vector<Problem>& problems);

class Session {
public:
    struct Options {
        std::uint32_t seed = 1;                   // of the game's random source
        std::optional<std::string> firstScene;    // --scene: what the first load request opens
        std::function<void(const Stop&)> onStop;  // --trace-stops: told of every missing-object stop
        // Where a watched replay's code goes when the watcher shares it (the front end's sharing).
        std::function<void(const std::string& code)> share;
    };
    Session(const GameDefinition& game, Host& host, Platform& platform, std::unique_ptr<Registry> registry,
            std::unique_ptr<SceneLibrary> library, std::unique_ptr<Store> store, Options options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Engine& engine() { return *engine_; }
    // The store as the game sees it: the game's own, or a copy while a replay plays.
    Store& store() { return *tap_; }
    const SceneLibrary& library() const { return *library_; }
    Vec2 screen() const { return screen_; }

    // Every run played live is recorded; a replay plays through the player.
    Recorder& recorder() { return *recorder_; }
    ReplayPlayer& player() { return *player_; }
    // The replays kept in the store: every run recorded is kept there.
    ReplayShelf& shelf() { return *shelf_; }
    // Watches `replay` from the next frame (or, before the first frame, instead of the first
    // scene the game asks for), then the game goes on at its home scene.
    void watch(const Replay& replay);
    // The same for a replay's code (outside input: a shared link); why it cannot be watched,
    // in one line, or empty when it is.
    std::string watchCode(std::string_view code);
    // One turn of the loop's frames: the engine's frame with the real delta `dt`, or while a
    // replay plays, its recorded frames: one, or when `paced`, as many as `dt` holds at the
    // watch's speed (none when it holds less than one).
    void advance(double dt, bool paced);

    // The frame's picture for an output of that many pixels (see engine/draw/Compose.h).
    const DrawList& compose(float outputWidth, float outputHeight, Surround surround = {});
    // The picture of the frame that ran last, as it was composed for the front end; composed
    // at the game's screen size when it was not (a headless frame that nobody saw).
    const DrawList& lastFrame();
    // The output size in pixels that lastFrame() was composed for.
    Vec2 lastFrameSize() const { return composedSize_; }

    // A tap at a screen pixel: an overlay that is up takes it, else the game gets it next frame.
    void press(Vec2 at);
    // The system back button: an overlay that is up takes it (a full-screen ad closes), else
    // the first of the game's back buttons on screen is pressed; nothing when none is there.
    void pressBack();
    // Where the main camera sees the active object of that name, inside the screen; nothing
    // when it is not there (`whyNot`, when given, says why: not found, no camera, off screen).
    std::optional<Vec2> screenPointOf(std::string_view name, std::string* whyNot = nullptr) const;

private:
    class Desk;
    Vec2 screen_;
    std::function<std::vector<std::string>(const Engine&)> backButtons_;
    FrameComposer composer_;
    // In this order: the engine is destroyed first, then the store, the library, the registry.
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<SceneLibrary> library_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<StoreTap> tap_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<ReplayPlayer> player_;
    std::unique_ptr<ReplayShelf> shelf_;
    std::shared_ptr<ReplayControls> controls_;
    std::unique_ptr<Desk> desk_;
    double replayBudget_ = 0;          // real seconds the watch may still show
    std::int64_t composedAfter_ = -1;  // engine frame count when the last compose() ran
    Vec2 composedSize_;
};

}  // namespace engine
