#pragma once
// The ghost of the player's best run of the mode: in the level modes and the timer mode, the hero
// of that run, played again in a world of its own (engine/replay/Ghost.h), shown translucent
// where it was at the same moment, from the level this run starts on. It is only a picture in
// this world: no body, no collider, so it never collides, pays or dies here. The menu's setting
// turns it off; a replay being watched has none.
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/replay/Ghost.h"

namespace run {

// On "ghost", a sprite without a collider.
class Ghost : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<Ghost>& c);
    void start() override;
    void update() override;

    // How translucent the ghost is drawn.
    static constexpr float kAlpha = 0.35f;

private:
    void vanish();

    std::unique_ptr<engine::GhostRun> run_;
    double liveFrom_ = 0;   // this run's game time when the race began
    double ghostFrom_ = 0;  // the ghost's seconds when the race began
    float ghostY0_ = 0, liveY0_ = 0;
};

}  // namespace run
