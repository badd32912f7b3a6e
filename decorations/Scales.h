#pragma once
// Scale animations of the object they sit on: a delayed pop-in, the breathing of buttons, a
// steady pulse and a pop when a label's text changes.
#include <string>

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

// The base of the animations below: they play about the object's own scale as it is at their
// start, setting it to a factor of that scale.
class ScaleAboutOwn : public engine::Behaviour {
public:
    void start() override;

protected:
    void scaleBy(float factor);

private:
    engine::Vec3 base_;  // the object's own scale at start
};

// Endless pulse about the object's own scale: up and down by `amount` (a fraction) once every
// `period` seconds of game time, from its start. It draws no random number, so it may sit on
// run objects without changing what a seeded run deals.
class Pulse : public ScaleAboutOwn {
public:
    float amount = 0;  // 0 means 0.1
    float period = 0;  // seconds; 0 means 0.5

    static void describe(engine::ClassBuilder<Pulse>& c);
    void start() override;
    void update() override;

private:
    float timer = 0;  // game seconds since start
};

// Pops the object up whenever the text of its label changes: to (1 + `size`) times its own
// scale at once, back to it over `time` seconds of game time. For counters that should catch
// the eye when they move; the text the label has at the first frame is no change.
class PopOnChange : public ScaleAboutOwn {
public:
    float size = 0;  // 0 means 0.35
    float time = 0;  // seconds; 0 means 0.25

    static void describe(engine::ClassBuilder<PopOnChange>& c);
    void start() override;
    void update() override;

private:
    std::string shown;  // the text last seen
    bool seen = false;  // a first text has been seen
    float left = 0;     // seconds of the pop still to run
};

}  // namespace decorations
