#pragma once
// Scale animations of the object they sit on: a delayed pop-in and the breathing of buttons.
#include "engine/core/Behaviour.h"

namespace decorations {

// Waits `start_time` seconds at a near-zero size, then grows uniformly at `speed` units per
// second up to the object's own X scale, and removes itself.
class ScaleAll : public engine::Behaviour {
public:
    float speed = 0;
    float start_time = 0;

    static void describe(engine::ClassBuilder<ScaleAll>& c);
    void start() override;
    void update() override;

private:
    float start_x = 0;  // the final size: the object's own X scale at start
    float timer = 0;    // seconds since start
};

// Endless breathing between (1 - size %) and (1 + size %) of the base X scale, after a
// random delay of up to a second so neighbouring buttons do not breathe in step.
class ScaleZButton : public engine::Behaviour {
public:
    float size = 0;   // percent of the base scale (0 means 5); a fraction after creation
    float speed = 0;  // scale units per second (0 means 0.2)

    static void describe(engine::ClassBuilder<ScaleZButton>& c);
    void awake() override;
    void update() override;

private:
    float xs = 0;     // base X scale
    float timer = 0;  // start delay
    int side = 0;     // 0 growing, 1 shrinking
};

}  // namespace decorations
