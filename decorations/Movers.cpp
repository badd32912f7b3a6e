/*
 * Moves, spins and fades scene objects a little per frame, scaled by the engine's game clock
 * rather than by frame count. The behaviours are independent of one another except for the menu
 * spawner, which attaches a drifting behaviour to the ships it creates. State is captured at
 * start, such as glide markers, drift direction or original alphas, and the per-frame updates work
 * from it, so start has to run first. Speeds or fade times left at zero get defaults there in the
 * spinning, swinging and camera-riding behaviours.
 */
#include "decorations/Movers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Names.h"

namespace decorations {

namespace {
float distance(engine::Vec3 a, engine::Vec3 b) {
    const engine::Vec3 d = b - a;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
// A late frame can push t past 1; the clamp then ends the glide at b instead of overshooting.
engine::Vec3 lerpClamped(engine::Vec3 a, engine::Vec3 b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
}  // namespace

// --- MovementAB --------------------------------------------------------------------------

void MovementAB::describe(engine::ClassBuilder<MovementAB>& c) {
    c.field("speed", &MovementAB::speed)
        .hidden("startMarker", &MovementAB::startMarker)
        .hidden("endMarker", &MovementAB::endMarker)
        .hidden("startTime", &MovementAB::startTime)
        .hidden("journeyLength", &MovementAB::journeyLength);
}

// Both ends are taken as world positions once, before the first move, because a child marker would
// travel along with the mover.
void MovementAB::start() {
    startMarker = object().position();
    bool foundEnd = false;
    for (const auto& child : object().children()) {
        if (child->name() != children::EndPoint) continue;
        endMarker = child->position();
        engine().destroy(*child);
        foundEnd = true;
    }
    // A mover without its end point stops here, as for any missing object.
    if (!foundEnd) engine::missing(std::string("child '") + children::EndPoint + "' of '" + object().name() + "'");
    startTime = static_cast<float>(engine().gameTime());
    journeyLength = distance(startMarker, endMarker);
}

// Position is computed from the time since the leg began, not added up per frame, so rounding
// errors do not build up. With a 10-unit leg at speed 2, t is 0.5 after 2.5 s and the turn comes
// just after 4.95 s. The negated length test also catches NaN.
void MovementAB::update() {
    // A leg without length has no glide factor (it would divide by zero): stay put.
    if (!(journeyLength > 0)) engine::missing("a leg for '" + object().name() + "' to glide along");
    const float t = (static_cast<float>(engine().gameTime()) - startTime) * speed / journeyLength;
    if (engine().keepsLog()) engine().log(engine::formatNumber(t));
    object().setPosition(lerpClamped(startMarker, endMarker, t));
    if (t > 0.99f) Resets();
}

// The new leg runs from marker to marker, not from where the object stands, so its length stays
// the same. Called in mid-leg, it makes the next update place the object near the end it was
// heading for.
void MovementAB::Resets() {
    std::swap(startMarker, endMarker);
    startTime = static_cast<float>(engine().gameTime());
    journeyLength = distance(startMarker, endMarker);
}

// --- RotateZ -----------------------------------------------------------------------------

void RotateZ::describe(engine::ClassBuilder<RotateZ>& c) { c.field("speed", &RotateZ::speed); }

// Zero therefore cannot hold the object still; a negative speed is kept and spins it the other
// way.
void RotateZ::start() {
    if (speed == 0) speed = 100;
}

void RotateZ::update() { object().rotate({0, 0, engine().deltaTime() * speed}); }

// --- RotateZ_pingpong --------------------------------------------------------------------

void RotateZ_pingpong::describe(engine::ClassBuilder<RotateZ_pingpong>& c) {
    c.field("speed", &RotateZ_pingpong::speed).hidden("side", &RotateZ_pingpong::side);
}

void RotateZ_pingpong::start() {
    if (speed == 0) speed = 20;
}

void RotateZ_pingpong::update() {
    const float step = engine().deltaTime() * speed;
    // The world angle reads in [0, 360): -15 degrees is 345, and 150 splits the two sides.
    if (side != 0) {
        object().rotate({0, 0, -step});
        const float z = object().eulerAngles().z;
        // Turning down from +10, the angle passes 5, 0 and 355 without a flip; at 344 it is past
        // -15 and the direction changes.
        if (z < 345 && z > 150) side = 1 - side;
    } else {
        object().rotate({0, 0, step});
        const float z = object().eulerAngles().z;
        // The upper bound matters on the way back from -15: 350 is above 15 but still belongs to
        // the negative side, so it must not flip.
        if (z > 15 && z < 150) side = 1 - side;
    }
}

// --- RandomTrail -------------------------------------------------------------------------

void RandomTrail::describe(engine::ClassBuilder<RandomTrail>&) {}

void RandomTrail::update() {
    // Going back to the parent's origin first keeps the random offsets from adding up into a
    // wander.
    object().setLocalPosition({0, 0, 0});
    object().translate({engine().randomFloat(-0.1f, 0.1f), 0, 0}, true);
}

// --- ShipMove ----------------------------------------------------------------------------

void ShipMove::start() {
    // At 3 units per second over a 4 s life, a ship covers about 12 units.
    side = 3;
    if (object().localScale().x > 0) side = -3;
    engine().destroy(object(), 4);
}

void ShipMove::update() { object().translate({0, engine().deltaTime() * side, 0}, true); }

// --- RideOnCamera ------------------------------------------------------------------------

void RideOnCamera::describe(engine::ClassBuilder<RideOnCamera>& c) {
    c.field("at", &RideOnCamera::at)
        .field("fadeIn", &RideOnCamera::fadeIn)
        .field("fadeAt", &RideOnCamera::fadeAt)
        .field("fadeTime", &RideOnCamera::fadeTime)
        .hidden("timer", &RideOnCamera::timer);
}

// The alphas must be read before the first fade overwrites them. Placing and fading here as well
// means the object is already on the camera, and hidden if it fades in, before its first update.
void RideOnCamera::start() {
    if (fadeTime <= 0) fadeTime = 0.5f;
    engine::forEachInTree(object(), [this](engine::SceneObject& o) {
        if (o.hasSprite()) alphas.push_back(o.sprite().color.a);
        if (o.hasText()) alphas.push_back(o.text().color.a);
    });
    follow();
    fade(fadeIn > 0 ? 0 : 1);
}

void RideOnCamera::update() {
    timer += engine().deltaTime();
    follow();
    const float in = fadeIn > 0 ? std::min(1.0f, timer / fadeIn) : 1;
    const float out = timer > fadeAt ? std::max(0.0f, 1 - (timer - fadeAt) / fadeTime) : 1;
    // The lower share wins, so overlapping fades do not jump. With fadeAt 2 and fadeTime 0.5, the
    // share at 2.25 s is 0.5.
    fade(std::min(in, out));
}

void RideOnCamera::follow() {
    const engine::Vec3 camera = engine().mainCameraObject()->position();
    object().setPosition({camera.x + at.x, camera.y + at.y, object().position().z});
}

// Scales the stored alphas, not the current ones, so repeated calls do not compound. Matching is
// by position in the walk, sprite before label as in start, so the tree must keep its sprites and
// labels in order; extra ones at the end are left alone.
void RideOnCamera::fade(float share) {
    std::size_t k = 0;
    engine::forEachInTree(object(), [&](engine::SceneObject& o) {
        if (o.hasSprite() && k < alphas.size()) o.sprite().color.a = alphas[k++] * share;
        if (o.hasText() && k < alphas.size()) o.text().color.a = alphas[k++] * share;
    });
}

// --- ShipGenerationMenu ------------------------------------------------------------------

void ShipGenerationMenu::describe(engine::ClassBuilder<ShipGenerationMenu>& c) {
    c.spawnedField("ship_up", &ShipGenerationMenu::ship_up)
        .spawnedField("ship_down", &ShipGenerationMenu::ship_down)
        .hidden("menus", &ShipGenerationMenu::menus)
        .hidden("timer", &ShipGenerationMenu::timer);
}

void ShipGenerationMenu::awake() { menus = engine().find(objects::menus); }

void ShipGenerationMenu::update() {
    timer -= engine().deltaTime();
    if (timer >= 0) return;
    // Set afresh rather than added to, so a long frame launches one pair and does not catch up.
    timer = 0.15f;
    launch(ship_up);
    launch(ship_down);
}

void ShipGenerationMenu::launch(const engine::Template& ship) {
    engine::Ref copy = engine().spawn(ship);
    engine().attach<ShipMove>(*copy);
    copy->setParent(&*menus, true);
}

}  // namespace decorations
