#pragma once
// A ghost: a kept run played again in a world of its own (its own engine, store and physics),
// beside the run the player plays, so the game can show where the run's hero was at the same
// moment. Nothing of it reaches the player's world: it has no window, sound, ads or saved state,
// and none of its bodies are in the player's physics world.
#include <memory>
#include <optional>

#include "engine/core/Engine.h"
#include "engine/replay/Replay.h"

namespace engine {

class GhostRun {
public:
    // The run of `replay` on the game's behaviours and scene data, for a screen of `screen`
    // pixels (its presses are screen pixels); `registry` and `library` outlive the ghost.
    GhostRun(const Registry& registry, const SceneSource& library, Vec2 screen, const Replay& replay);
    ~GhostRun();
    GhostRun(const GhostRun&) = delete;
    GhostRun& operator=(const GhostRun&) = delete;

    Engine& engine() { return *engine_; }
    // Plays the run's frames until `seconds` of its game time have passed since it began, or
    // its recording ends; at most `mostFrames` of them. False once it has ended.
    bool playTo(double seconds, int mostFrames = 600);
    // Game seconds since the run began.
    double seconds() const { return engine_->gameTime() - replay_.gameTime; }
    bool ended() const { return cursor_.done(); }

private:
    class Quiet;
    Replay replay_;
    std::unique_ptr<Quiet> platform_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Engine> engine_;
    ReplayCursor cursor_;
};

}  // namespace engine
