#pragma once
// Fades, the tutorial overlay and localised labels: small behaviours that act only on the
// sprite or label of the object they sit on. Fades touch only the alpha of the sprite tint.
#include <string>

#include "engine/core/Behaviour.h"

namespace decorations {

// One-shot fade of a sprite: `alphas` 1 fades out, 0 fades in, any other value holds.
// Removes itself once the fade has run past its end; the object keeps the last alpha.
// The menu attaches a fresh one at run time (its `alphas` is then 0, so it fades in).
class AlphaBgSdw : public engine::Behaviour {
public:
    float alphas = 0;

    static void describe(engine::ClassBuilder<AlphaBgSdw>& c);
    void start() override;
    void update() override;

private:
    int side = 0;     // -1 fading out, 1 fading in, 0 holding
    float timer = 0;  // current alpha
};

// Gives the screen back after a shade that is no longer wanted: fades the sprite out from
// the alpha it has, at the rate an `AlphaBgSdw` darkens it (one per second), then removes
// itself at alpha 0. A fresh `AlphaBgSdw` on the same object takes over: the lift then steps
// aside without touching the colour. Attached at run time through `liftShade`.
class AlphaLift : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<AlphaLift>& c);
    void update() override;
};

// Stops every fade running on `shade` and lifts it from where it stands.
void liftShade(engine::Engine& engine, engine::SceneObject& shade);

// Endless blink with long holds: fade in over 1 s, hold 3 s, fade out over 1 s, stay hidden 3 s.
class AlphaButton : public engine::Behaviour {
public:
    float start_time = 0;  // starting phase, so several buttons blink out of step

    static void describe(engine::ClassBuilder<AlphaButton>& c);
    void start() override;
    void update() override;

private:
    float timer = 0;  // phase; the alpha is this value clamped to [0, 1]
    int side = 0;     // 1 counting up, 0 counting down
};

// A one-second fade-out that rides with the camera, then destroys its object.
class AlphaToLow : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<AlphaToLow>& c);
    void start() override;
    void update() override;

private:
    float timer = 1;  // current alpha
};

// The first-run tutorial overlay: shown once per device (store key "first"), fades in,
// holds until 5 s, fades out, gone at 9 s.
class how_to_play : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<how_to_play>& c);
    void start() override;
    void update() override;

private:
    float timer = 0;   // seconds since the overlay appeared
    float timer2 = 0;  // current alpha
};

// A static label that shows its Russian text on a Russian system and its English text otherwise.
class Translate : public engine::Behaviour {
public:
    std::string Rus;
    std::string Eng;

    static void describe(engine::ClassBuilder<Translate>& c);
    void start() override;
};

}  // namespace decorations
