#pragma once
// The replays of a game being played, as the game's own code uses them (Engine::replays()):
// the best kept run of each mode, watching one, the player's ghost setting and a ghost's run.
// The session (engine/runner/Session.h) provides it; an engine without a session has none.
#include <cstdint>
#include <memory>

#include "engine/replay/Ghost.h"
#include "engine/replay/Replay.h"

namespace engine {

class Replays {
public:
    virtual ~Replays() = default;
    // The best kept run of `mode` that this game can play, or null.
    virtual const Replay* best(std::int32_t mode) = 0;
    // Watches `replay`: its scene loads next and it plays there, then the game comes back at
    // its home scene, on the store as it was before.
    virtual void watch(const Replay& replay) = 0;
    // Whether the player races the ghost of the best run (a setting kept with the replays).
    virtual bool ghosts() = 0;
    virtual void setGhosts(bool on) = 0;
    // `replay` played in a world of its own, beside this one.
    virtual std::unique_ptr<GhostRun> ghost(const Replay& replay) = 0;
};

}  // namespace engine
