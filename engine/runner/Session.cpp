#include "engine/runner/Session.h"

#include "engine/runner/Host.h"

namespace engine {

Session::Session(const GameDefinition& game, Host& host, Platform& platform, std::unique_ptr<Registry> registry,
                 std::unique_ptr<SceneLibrary> library, std::unique_ptr<Store> store, Options options)
    : screen_(game.screen),
      backButtons_(game.backButtons),
      composer_(game.overlays),
      registry_(std::move(registry)),
      library_(std::move(library)),
      store_(std::move(store)),
      engine_(std::make_unique<Engine>(platform, *store_, *registry_, *library_, options.seed)) {
    engine_->setGravity(game.gravity);
    if (options.firstScene) engine_->redirectFirstLoad(*options.firstScene);
    if (options.onStop) engine_->setStopObserver(std::move(options.onStop));
    if (game.onEngineReady) game.onEngineReady(*engine_, host);
    engine_->loadScene(0);
}

const DrawList& Session::compose(float outputWidth, float outputHeight, Surround surround) {
    composedAfter_ = engine_->frameCount();
    composedSize_ = {outputWidth, outputHeight};
    return composer_.compose(*engine_, outputWidth, outputHeight, surround);
}

const DrawList& Session::lastFrame() {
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
