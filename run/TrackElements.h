#pragma once
// The behaviours of the track elements. Each watches one horizontal line that travels with
// the camera or the hero and acts once its own object has dropped below it.
#include <vector>

#include "engine/core/Behaviour.h"

namespace run {

// On every track element's root: once the element is 15 units below the camera it asks
// "GENERATION" for a new element on top and removes itself.
class GeneratorOnLine : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<GeneratorOnLine>& c);
    void update() override;
};

// The tint of a gold ship turned deadly. Far above 1 on the 0-to-1 scale: drawn as full
// magenta, times the colours of the ship's picture.
inline constexpr engine::Color kDeadlyShipTint{180, 0, 200, 1};

// One time in four, just before the hero gets there, turns `Ship` into a deadly one.
class GoldLine : public engine::Behaviour {
public:
    engine::Ref Ship;
    engine::Template GoldParticle;

    static void describe(engine::ClassBuilder<GoldLine>& c);
    void update() override;
};

// A black ship that turns into one of the first ten `ships` shortly before the hero arrives.
class BlackShip : public engine::Behaviour {
public:
    engine::Ref ship_sprite;
    std::vector<engine::Template> ships;
    engine::Template effect;

    static void describe(engine::ClassBuilder<BlackShip>& c);
    void awake() override;
    void start() override;
    void update() override;

private:
    engine::Ref hero;
};

// One time in 150 the ship is harmless.
class BonusShip : public engine::Behaviour {
public:
    engine::Ref ship_sprite;

    static void describe(engine::ClassBuilder<BonusShip>& c);
    void start() override;
};

// A green ship that shrinks away once it is below the camera.
class GreenShipDestroy : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<GreenShipDestroy>& c);
    void update() override;
};

// A red ship that jumps to the other wall once it is below the camera.
class RedShipSwitch : public engine::Behaviour {
public:
    engine::Ref ship;
    engine::Template particl;

    static void describe(engine::ClassBuilder<RedShipSwitch>& c);
    void update() override;
};

}  // namespace run
