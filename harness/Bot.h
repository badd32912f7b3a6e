#pragma once
// The autoplay bot (--autoplay): a player for demos, soak tests and benchmarks. It looks at
// the screen the way a player does (the hero, the hazards ahead, the warnings and lasers) and
// taps through the same input path as a touch.
#include <cstdint>
#include <vector>

#include "engine/core/Engine.h"
#include "foundation/Names.h"

namespace engine {
class Runner;
}

namespace harness {

class Bot {
public:
    // Looks at the world after the last frame and, when a leap is wanted, queues a tap for the
    // coming frame. Call it before every frame.
    void beforeFrame(engine::Engine& engine);
    std::int64_t taps() const { return taps_; }

    // A hazard as the bot sees it: a box that moves straight down or up, and for predicted
    // lasers the moment it comes into being.
    struct Hazard {
        float x0, x1, y0, y1;  // world box now (or at appearance)
        float vy = 0;          // world units per second
        float appearsAt = 0;   // seconds from now
        bool soft = false;     // might turn deadly: avoided when it costs nothing
    };

private:
    void look(engine::Engine& engine, engine::SceneObject& hero, float cameraY);
    void lookAt(engine::Engine& engine, engine::SceneObject& object, float bottom, float top, float cameraY);
    void rememberLaserPattern(engine::Engine& engine, engine::SceneObject& object);
    void predictLasers(engine::Engine& engine, float cameraY);
    bool decideTap(engine::Engine& engine);

    struct Seen {
        engine::Ref object;
        float y;
    };
    std::vector<Seen> lastSeen_, seen_;
    std::vector<Hazard> hazards_;
    std::vector<engine::Ref> warningsSeen_, lasersSeen_;
    std::vector<int> pattern_;  // sides of the warnings of the current sequence
    double lastWarningAt_ = -100, lastLaserAt_ = -100;
    int lasersFired_ = 0;
    engine::Ref hero_;
    engine::Name heroName_{objects::hero};
    float heroX_ = 0, heroY_ = 0, heroVx_ = 0, heroVy_ = 0, wallX_ = 1.4f;
    bool haveHero_ = false;
    int restingFrames_ = 0;
    double windowStart_ = -1;
    std::int64_t taps_ = 0;
};

// Adds --autoplay to the runner.
void addBotFlags(engine::Runner& runner);

}  // namespace harness
