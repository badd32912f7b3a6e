/*
 * Drives an object's local scale frame by frame from game time. ScaleAll and ScaleZButton step the
 * current scale and write one value to all three axes, while Pulse and PopOnChange compute a
 * factor of a scale saved at start, which keeps the object's proportions.
 */
#include "decorations/Scales.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"

namespace decorations {

namespace {
void setUniformScale(engine::SceneObject& object, float s) { object.setLocalScale({s, s, s}); }
}  // namespace

// --- ScaleAll ----------------------------------------------------------------------------

void ScaleAll::describe(engine::ClassBuilder<ScaleAll>& c) {
    c.field("speed", &ScaleAll::speed)
        .field("start_time", &ScaleAll::start_time)
        .hidden("start_x", &ScaleAll::start_x)
        .hidden("timer", &ScaleAll::timer);
}

void ScaleAll::start() {
    start_x = object().localScale().x;
    // The target must be read first, since this overwrites it.
    setUniformScale(object(), 0.001f);
}

void ScaleAll::update() {
    const float dt = engine().deltaTime();
    const float x = object().localScale().x;
    timer += dt;
    if (timer <= start_time) return;
    setUniformScale(object(), x + dt * speed);
    // The last step may overshoot, so the size is set to the target exactly before the behaviour
    // goes.
    if (object().localScale().x > start_x) {
        setUniformScale(object(), start_x);
        remove();
    }
}

// --- ScaleZButton ------------------------------------------------------------------------

void ScaleZButton::describe(engine::ClassBuilder<ScaleZButton>& c) {
    c.field("size", &ScaleZButton::size)
        .field("speed", &ScaleZButton::speed)
        .hidden("xs", &ScaleZButton::xs)
        .hidden("timer", &ScaleZButton::timer)
        .hidden("side", &ScaleZButton::side);
}

void ScaleZButton::awake() {
    xs = object().localScale().x;
    if (size == 0) size = 5;
    if (speed == 0) speed = 0.2f;
    // Percent to fraction, after the default is filled in: 5 becomes 0.05.
    size = size / 100;
    timer = engine().randomFloat(0, 1);
}

void ScaleZButton::update() {
    const float dt = engine().deltaTime();
    // Once the delay has run out the timer stays below zero and this wait is over for good.
    if (timer >= 0) {
        timer -= dt;
        return;
    }
    const float s = object().localScale().x;
    // Past either limit the direction flips. With base 1, size 0.05 and speed 0.2 the scale runs
    // between about 0.95 and 1.05, roughly one second per cycle.
    if (s > xs * (size + 1)) side = 1 - side;
    if (s < xs * (1 - size)) side = 1 - side;
    setUniformScale(object(), side != 0 ? s - dt * speed : s + dt * speed);
}

// --- ScaleAboutOwn ------------------------------------------------------------------------

void ScaleAboutOwn::start() { base_ = object().localScale(); }

// Works from the saved scale, not the current one, so repeated calls never compound.
void ScaleAboutOwn::scaleBy(float factor) { object().setLocalScale(base_ * factor); }

// --- Pulse -------------------------------------------------------------------------------

void Pulse::describe(engine::ClassBuilder<Pulse>& c) {
    c.field("amount", &Pulse::amount).field("period", &Pulse::period).hidden("timer", &Pulse::timer);
}

void Pulse::start() {
    if (amount == 0) amount = 0.1f;
    if (period <= 0) period = 0.5f;
    // Saves the base scale that scaleBy multiplies; an override that skips this call leaves it
    // unset.
    ScaleAboutOwn::start();
}

void Pulse::update() {
    timer += engine().deltaTime();
    // One sine wave per period: with amount 0.1 and period 0.5 the factor peaks at 1.1 after 0.125
    // s.
    scaleBy(1 + amount * engine::steadySin(timer * 6.2831853f / period));
}

// --- PopOnChange -------------------------------------------------------------------------

void PopOnChange::describe(engine::ClassBuilder<PopOnChange>& c) {
    c.field("size", &PopOnChange::size).field("time", &PopOnChange::time).hidden("left", &PopOnChange::left);
}

void PopOnChange::start() {
    if (size == 0) size = 0.35f;
    if (time <= 0) time = 0.25f;
    ScaleAboutOwn::start();
}

void PopOnChange::update() {
    // Read on the first frame, once every start (the one that writes the label) has run.
    const std::string& text = object().text().text;
    if (!seen || text != shown) {
        // A change during a running pop restarts it at full length.
        if (seen) left = time;
        shown = text;
        seen = true;
    }
    if (left <= 0) return;
    left = std::max(0.0f, left - engine().deltaTime());
    // Shrinks linearly: size 0.35, time 0.25 and 0.2 s left give 1.28. The frame that brings left
    // to zero still gets here and writes factor 1, restoring the own scale.
    scaleBy(1 + size * left / time);
}

}  // namespace decorations
