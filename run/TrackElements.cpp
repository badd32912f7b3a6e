/*
 * Drives track elements that react once their own object's height drops below a line tied to the
 * camera or the hero. Each update compares heights and returns early until the line is passed,
 * then acts through the engine: it broadcasts, spawns, re-tags, rescales or destroys. One-off
 * reactions end by removing the behaviour or destroying the object, since the height test stays
 * true on later frames. The harmless-ship roll is made in start instead, so it happens once per
 * ship.
 */
#include "run/TrackElements.h"

#include "engine/core/Engine.h"
#include "foundation/Names.h"
#include "run/Control.h"
#include "run/RunUtil.h"

namespace run {

namespace {

float cameraY(engine::Engine& e) { return e.mainCameraObject()->position().y; }

// One time in 150 a ship is re-tagged harmless (it looks the same).
void maybeBonus(engine::Engine& e, engine::Ref& shipSprite) {
    // The upper bound is exclusive, so the roll gives 0 to 149 and exactly one value of the 150
    // matches.
    if (e.randomInt(0, 150) == 100) shipSprite->setTag(tags::Bonus);
}

}  // namespace

// --- GeneratorOnLine -------------------------------------------------------------------

void GeneratorOnLine::describe(engine::ClassBuilder<GeneratorOnLine>&) {}

void GeneratorOnLine::update() {
    engine::Engine& e = engine();
    // With the camera at y 20, an element at 5 stays and one at 4.9 goes.
    if (!(object().position().y < cameraY(e) - 15)) return;
    e.broadcast(*e.find(objects::GENERATION), messages::Generate);
    e.destroy(object());
}

// --- GoldLine --------------------------------------------------------------------------

void GoldLine::describe(engine::ClassBuilder<GoldLine>& c) {
    c.field("Ship", &GoldLine::Ship).spawnedField("GoldParticle", &GoldLine::GoldParticle);
}

void GoldLine::update() {
    engine::Engine& e = engine();
    if (!(object().position().y < cameraY(e) + 2)) return;
    if (e.randomInt(0, 4) == 1) {
        Ship->sprite().color = kDeadlyShipTint;
        Ship->setTag(tags::Enemy);
        spawnWithOwnRotation(e, GoldParticle, Ship->position());
    }
    // Runs whether or not the roll succeeded, so each line rolls once. Left in place, it would
    // roll again every frame and nearly every ship would turn deadly.
    remove();
}

// --- BlackShip -------------------------------------------------------------------------

void BlackShip::describe(engine::ClassBuilder<BlackShip>& c) {
    c.field("ship_sprite", &BlackShip::ship_sprite)
        .spawnedField("ships", &BlackShip::ships)
        .spawnedField("effect", &BlackShip::effect)
        .hidden("hero", &BlackShip::hero);
}

// Found before the first update, which reads the hero's height every frame.
void BlackShip::awake() { hero = engine().find(objects::hero); }

void BlackShip::start() { maybeBonus(engine(), ship_sprite); }

void BlackShip::update() {
    engine::Engine& e = engine();
    if (!(object().position().y < hero->position().y + 6.3f)) return;
    spawnWithOwnRotation(e, effect, ship_sprite->position());
    // Gives 0 to 9, so `ships` needs at least ten entries; with fewer, at() can throw.
    const int i = e.randomInt(0, 10);
    engine::Ref replacement = e.spawn(ships.at(static_cast<std::size_t>(i)), object().position(), object().rotation());
    // The spawn call takes only position and rotation, so the scale is carried over separately,
    // including a negative x that mirrors the ship.
    replacement->setLocalScale(object().localScale());
    e.destroy(object());
}

// --- BonusShip -------------------------------------------------------------------------

void BonusShip::describe(engine::ClassBuilder<BonusShip>& c) { c.field("ship_sprite", &BonusShip::ship_sprite); }

void BonusShip::start() { maybeBonus(engine(), ship_sprite); }

// --- GreenShipDestroy ------------------------------------------------------------------

void GreenShipDestroy::describe(engine::ClassBuilder<GreenShipDestroy>&) {}

void GreenShipDestroy::update() {
    engine::Engine& e = engine();
    if (!(object().position().y < cameraY(e))) return;
    // One more shrinker on every running frame, so the ship vanishes faster and faster. A
    // paused frame moves nothing: a shrinker already waiting is enough.
    if (e.deltaTime() == 0 && object().find<ScaleWidthToMin>()) return;
    e.attach<ScaleWidthToMin>(object());
}

// --- RedShipSwitch ---------------------------------------------------------------------

void RedShipSwitch::describe(engine::ClassBuilder<RedShipSwitch>& c) {
    c.field("ship", &RedShipSwitch::ship).spawnedField("particl", &RedShipSwitch::particl);
}

void RedShipSwitch::update() {
    engine::Engine& e = engine();
    if (!(object().position().y < cameraY(e))) return;
    // Spawned before the flip below, so the effect appears where the ship was.
    spawnWithOwnRotation(e, particl, ship->position());
    remove();
    const engine::Vec3 s = object().localScale();
    // Negating x mirrors the object's children about its own x: one at local x 2 moves from 2 to
    // the right to 2 to the left.
    object().setLocalScale({-s.x, s.y, s.z});
}

}  // namespace run
