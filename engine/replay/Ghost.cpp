/*
 * Replays a kept run in an engine of its own. The constructor fills a memory store from the
 * replay, builds the engine over a mute platform, and sets gravity and clock before it asks for
 * the scene. playTo then feeds that engine recorded frames from the cursor.
 */
#include "engine/replay/Ghost.h"

#include "engine/data/SceneData.h"

namespace engine {

// Nothing of a ghost is heard, seen or saved.
class GhostRun::Quiet final : public Platform {
public:
    explicit Quiet(Vec2 screen) : screen_(screen) {}
    void log(std::string_view) override {}
    void openLink(std::string_view) override {}
    std::string systemLanguage() override { return "Unknown"; }
    DateTime startDateTime() override { return {}; }
    Vec2 screenSize() override { return screen_; }
    bool canQuit() override { return false; }

private:
    Vec2 screen_;
};

GhostRun::GhostRun(const Registry& registry, const SceneSource& library, Vec2 screen, const Replay& replay)
    : replay_(replay), platform_(std::make_unique<Quiet>(screen)), store_(makeMemoryStore()), cursor_(replay_) {
    for (const auto& [key, value] : replay_.store) {
        // A key kept without a value is left out, so the ghost's store has no entry for it.
        if (!value) continue;
        if (const auto* i = std::get_if<std::int32_t>(&*value)) {
            store_->setInt(key, *i);
        } else {
            store_->setText(key, std::get<std::string>(*value));
        }
    }
    engine_ = std::make_unique<Engine>(*platform_, *store_, registry, library, replay_.seed);
    engine_->setGravity({replay_.gravityX, replay_.gravityY});
    engine_->setTimeScale(replay_.timeScale);
    engine_->setGameTime(replay_.gameTime);
    engine_->setReplaying(true);
    engine_->loadScene(replay_.scene);
}

// Defined here because Quiet is complete only here, and unique_ptr needs the full type to delete
// it.
GhostRun::~GhostRun() = default;

bool GhostRun::playTo(double target, int mostFrames) {
    // mostFrames bounds a call that has far to catch up: 600 frames of 1/60 s cover ten seconds at
    // time scale 1.
    for (int n = 0; n < mostFrames && !cursor_.done() && seconds() < target; ++n) {
        std::optional<Vec2> press;
        const Replay::Span s = cursor_.next(press);
        if (press) engine_->queuePress(*press);
        if (s.suspended) {
            engine_->suspend();
        } else {
            engine_->resume();
        }
        engine_->frame(s.delta);
    }
    return !cursor_.done();
}

}  // namespace engine
