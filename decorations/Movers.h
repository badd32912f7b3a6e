#pragma once
// Movers: behaviours that move or turn the object they sit on, and the menu's ship spawner.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace decorations {

// Glides back and forth between its start position and the position of its child
// "EndPoint" (the child is only a marker and is destroyed at start). Each leg turns back
// 1 % short of its end. Without an end point (or with one on the start point) the leg has
// no length: the mover stays where it is.
class MovementAB : public engine::Behaviour {
public:
    float speed = 0;  // world units per second

    static void describe(engine::ClassBuilder<MovementAB>& c);
    void start() override;
    void update() override;
    // Starts the next leg from where the current one was heading.
    void Resets();

private:
    engine::Vec3 startMarker;
    engine::Vec3 endMarker;
    float startTime = 0;      // game time at which the current leg began
    float journeyLength = 0;  // distance between the two markers
};

// Constant spin about the object's own Z axis (0 means 100 degrees per second).
class RotateZ : public engine::Behaviour {
public:
    float speed = 0;

    static void describe(engine::ClassBuilder<RotateZ>& c);
    void start() override;
    void update() override;
};

// Swings about its own Z axis between about +15 and -15 degrees (0 speed means 20 degrees
// per second).
class RotateZ_pingpong : public engine::Behaviour {
public:
    float speed = 0;

    static void describe(engine::ClassBuilder<RotateZ_pingpong>& c);
    void start() override;
    void update() override;

private:
    int side = 0;  // 0 turning by positive angles, 1 by negative angles
};

// Jitters a trail sideways along its own right axis around its parent.
class RandomTrail : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<RandomTrail>& c);
    void update() override;
};

// A ship that drifts along its own up axis for 4 s and is then destroyed; a ship drawn
// mirrored (negative X scale) drifts the other way.
class ShipMove : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<ShipMove>& c) { describeDrift(c); }
    void start() override;
    void update() override;

protected:
    // The classes that share this drift declare the same single field.
    template <class Drift>
    static void describeDrift(engine::ClassBuilder<Drift>& c) {
        c.hidden("side", static_cast<float Drift::*>(&ShipMove::side));
    }

private:
    float side = 0;  // signed speed along the own up axis, units per second
};

// Older scenes place the same drifting ship under these two names; they behave exactly like
// ShipMove but keep their own class names in the scene data and dumps.
class GetLanguageSys : public ShipMove {
public:
    static void describe(engine::ClassBuilder<GetLanguageSys>& c) { describeDrift(c); }
};
class ShipMoveCopy3 : public ShipMove {
public:
    static void describe(engine::ClassBuilder<ShipMoveCopy3>& c) { describeDrift(c); }
};
inline constexpr const char* kShipMoveCopy3Name = "new2 - копия - копия - копия";

// Rides with the main camera at `at` from the camera's position, from its start on: it fades in
// over `fadeIn` seconds, and from `fadeAt` seconds after its start fades away over `fadeTime`
// seconds (its sprites and labels, its children's too). The run's level banner: it shows in the
// corridor below the hero, where the hazards have gone by, and is gone before the next ones
// come down that far.
class RideOnCamera : public engine::Behaviour {
public:
    engine::Vec3 at;     // x and y from the camera's position; z is the object's own
    float fadeIn = 0;    // seconds
    float fadeAt = 0;    // seconds
    float fadeTime = 0;  // seconds; 0 means 0.5

    static void describe(engine::ClassBuilder<RideOnCamera>& c);
    void start() override;
    void update() override;

private:
    void follow();
    void fade(float share);

    float timer = 0;            // game seconds since start
    std::vector<float> alphas;  // the sprites' and labels' own alphas, in tree order
};

// Sends a pair of ships across the menu every 0.15 s; the ships ride on the panel strip
// "menus", so they slide with the panels.
class ShipGenerationMenu : public engine::Behaviour {
public:
    engine::Template ship_up;
    engine::Template ship_down;

    static void describe(engine::ClassBuilder<ShipGenerationMenu>& c);
    void awake() override;
    void update() override;

private:
    void launch(const engine::Template& ship);

    engine::Ref menus;
    float timer = 0;  // seconds until the next pair
};

}  // namespace decorations
