/*
 * Builds one play of a game from its definition, then turns the loop's time and the front end's
 * input into engine frames. Construction wires the store tap, engine, recorder and player together
 * before it asks for the start-up scene, so that load already meets the replay hooks. Each turn
 * then goes through advance(), which runs a live frame and tells the recorder, or lets the player
 * run recorded ones. Taps and back presses are offered to the overlays from the top down before
 * the game gets them.
 */
#include "engine/runner/Session.h"

#include "engine/runner/Frontend.h"
#include "engine/runner/Host.h"

#include <algorithm>

namespace engine {

namespace {

// The game's overlays with the watcher's controls on top of them.
std::vector<std::shared_ptr<ScreenOverlay>> withControls(std::vector<std::shared_ptr<ScreenOverlay>> overlays,
                                                         std::shared_ptr<ReplayControls> controls) {
    // Last means topmost: press() and pressBack() walk the list from its end, and the constructor
    // takes controls_ from there too.
    overlays.push_back(std::move(controls));
    return overlays;
}

}  // namespace

// The replays as the game's code reaches them (Engine::replays()).
class Session::Desk final : public Replays {
public:
    // Only keeps the reference, as the session is still being constructed when it makes its desk.
    explicit Desk(Session& session) : s_(session) {}
    const Replay* best(std::int32_t mode) override { return s_.shelf_->best(mode); }
    void watch(const Replay& replay) override { s_.watch(replay); }
    bool ghosts() override { return s_.shelf_->ghosts(); }
    void setGhosts(bool on) override { s_.shelf_->setGhosts(on); }
    std::unique_ptr<GhostRun> ghost(const Replay& replay) override {
        return std::make_unique<GhostRun>(*s_.registry_, *s_.library_, s_.screen_, replay);
    }

private:
    Session& s_;
};

GameParts loadGameParts(const GameDefinition& game, Host& host, const std::string& scenesDir,
                        std::vector<Problem>& problems) {
    GameParts parts;
    parts.registry = std::make_unique<Registry>();
    if (game.registerBehaviours) game.registerBehaviours(*parts.registry);
    parts.library = host.loadScenes(scenesDir, *parts.registry, problems);
    return parts;
}

// Members initialise in the order the class declares them, and later ones need earlier ones: the
// engine, recorder and player work on the tap, and the shelf takes its data version from the
// recorder. The shelf gets the store itself, not the tap.
Session::Session(const GameDefinition& game, Host& host, Platform& platform, std::unique_ptr<Registry> registry,
                 std::unique_ptr<SceneLibrary> library, std::unique_ptr<Store> store, Options options)
    : screen_(game.screen),
      backButtons_(game.backButtons),
      composer_(withControls(game.overlays,
                             std::make_shared<ReplayControls>(game.replays.stopButtons, std::move(options.share),
                                                              game.replays.shareLabels))),
      registry_(std::move(registry)),
      library_(std::move(library)),
      store_(std::move(store)),
      tap_(std::make_unique<StoreTap>(*store_)),
      engine_(std::make_unique<Engine>(platform, *tap_, *registry_, *library_, options.seed)),
      recorder_(std::make_unique<Recorder>(*engine_, *tap_, game.replays,
                                           replayDataVersion(library_->dataHash(), game.replays.version))),
      player_(std::make_unique<ReplayPlayer>(*engine_, *tap_, game.homeScene)),
      shelf_(std::make_unique<ReplayShelf>(*store_, recorder_->dataVersion())),
      controls_(std::static_pointer_cast<ReplayControls>(composer_.overlays().back())),
      desk_(std::make_unique<Desk>(*this)) {
    controls_->attach(*player_, *engine_);
    recorder_->onRun([this](const Replay& run) { shelf_->keep(run); });
    engine_->setReplays(desk_.get());
    engine_->services() = game.services;
    // The player first: a load that starts a replay is not a run to record.
    engine_->addLoadHook([this](int index) {
        index = player_->sceneLoading(index);
        recorder_->sceneLoading(index);
        return index;
    });
    engine_->setGravity(game.gravity);
    if (options.firstScene) engine_->redirectFirstLoad(*options.firstScene);
    if (options.onStop) engine_->setStopObserver(std::move(options.onStop));
    if (game.onEngineReady) game.onEngineReady(*engine_, host);
    engine_->loadScene(0);
}

// Defined here because destroying desk_ needs the complete Desk, which the header only declares.
Session::~Session() = default;

void Frontend::share(const std::string& code) { standardError() << "share: " << code << "\n"; }

void Session::watch(const Replay& replay) {
    // Set before the load, so that the load hook finds the replay in place when it asks the
    // player.
    player_->play(replay, ReplayPlayer::End::Home);
    if (engine_->frameCount() == 0) {
        engine_->redirectFirstLoad(replay.scene);
    } else {
        engine_->loadScene(replay.scene);
    }
}

std::string Session::watchCode(std::string_view code) {
    try {
        const Replay replay = fromCode(code);
        if (std::string why = cannotPlay(replay, *library_, recorder_->dataVersion()); !why.empty()) return why;
        watch(replay);
        return {};
    } catch (const ReplayError& e) {
        return e.what();
    }
}

void Session::advance(double dt, bool paced) {
    if (!player_->playing()) {
        // A live turn drops whatever time a watch left over.
        replayBudget_ = 0;
        engine_->frame(dt);
        recorder_->frameDone();
        return;
    }
    if (!paced) {
        player_->frame();
        return;
    }
    // The recorded frames that the real time of this turn holds at the watch's speed; a
    // suspended frame holds none (its time was an ad's). A hitch does not make the watch race.
    constexpr double kMostBehind = 0.25;
    // Suspended frames cost no budget, so this count is what bounds a long row of them within one
    // turn.
    constexpr int kMostFrames = 600;
    // The budget counts recorded seconds, with the speed already multiplied in. At speed 2 a turn
    // of 0.05 s adds 0.1: two frames of 0.04 play and 0.02 stays for the next turn. A turn of 1 s
    // is cut to 0.5.
    replayBudget_ = std::min(replayBudget_ + dt * player_->speed(), kMostBehind * player_->speed());
    for (int n = 0; n < kMostFrames && player_->playing(); ++n) {
        const bool suspended = player_->nextSuspended();
        const double delta = player_->nextDelta();
        if (!suspended && delta > replayBudget_) break;
        if (!suspended) replayBudget_ -= delta;
        player_->frame();
    }
}

const DrawList& Session::compose(float outputWidth, float outputHeight, Surround surround) {
    composedAfter_ = engine_->frameCount();
    composedSize_ = {outputWidth, outputHeight};
    return composer_.compose(*engine_, outputWidth, outputHeight, surround);
}

const DrawList& Session::lastFrame() {
    // composedAfter_ starts at -1, so the first call composes too. This also changes
    // composedSize_, so call lastFrame() before lastFrameSize().
    if (composedAfter_ != engine_->frameCount()) return compose(screen_.x, screen_.y);
    return composer_.frame();
}

void Session::press(Vec2 at) {
    const auto& overlays = composer_.overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        if ((*it)->takePress(at)) return;
    }
    engine_->queuePress(at);
}

void Session::pressBack() {
    const auto& overlays = composer_.overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        if ((*it)->takeBack()) return;
    }
    if (!backButtons_) return;
    // The order of the names is their priority: the first one on screen is pressed and the rest
    // are left alone.
    for (const std::string& name : backButtons_(*engine_)) {
        if (const auto at = screenPointOf(name)) {
            engine_->queuePress(*at);
            return;
        }
    }
}

std::optional<Vec2> Session::screenPointOf(std::string_view name, std::string* whyNot) const {
    auto onScreen = [this](Vec2 p) { return p.x >= 0 && p.y >= 0 && p.x < screen_.x && p.y < screen_.y; };
    std::optional<Vec2> at;
    std::string reason = "is not found";
    engine_->forEachObject([&](SceneObject& o) {
        // The walk goes on after a match, so `at` keeps the first visible one. A match off the
        // screen does not end the search, since another object may share the name; inactive or
        // dying objects count as not found.
        if (at || o.name() != name || !o.activeInHierarchy() || o.destroyPending()) return;
        if (!engine_->mainCamera()) {
            reason = "cannot be seen: no main camera";
            return;
        }
        const Vec2 s = engine_->worldToScreen(o.position());
        if (onScreen(s)) {
            at = s;
        } else {
            reason = "is off the screen";
        }
    });
    if (!at && whyNot) *whyNot = reason;
    return at;
}

}  // namespace engine
