/*
 * Each update picks one phase from alpha, count and count2. The background fades out first; then
 * count climbs to max_count as warnings spawn, count2 follows as lasers spawn, and once both are
 * full the closing step raises the level and fades the background back in. start draws the sides
 * into massiv, which warnings and lasers both read by index, so a laser comes down on the side its
 * warning showed. The generator's nokiller flag is set in start and cleared when the sequence
 * destroys its object.
 */
#include "run/LaserGeneration.h"

#include "engine/core/Engine.h"
#include "foundation/Counts.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "run/Gener.h"
#include "run/RunUtil.h"

namespace run {

namespace {
constexpr float kWarningGap = 0.77f;  // seconds between warnings, and between lasers
constexpr float kLaserHeight = 15;    // lasers start this far above their side marker
constexpr float kStreakGap = 0.2f;
}  // namespace

void LaserGeneration::describe(engine::ClassBuilder<LaserGeneration>& c) {
    c.spawnedField("laser", &LaserGeneration::laser)
        .spawnedField("attention", &LaserGeneration::attention)
        .spawnedField("SpeedTrail", &LaserGeneration::SpeedTrail)
        .field("count", &LaserGeneration::count)
        .field("massiv", &LaserGeneration::massiv)
        .hidden("count2", &LaserGeneration::count2)
        .hidden("danger", &LaserGeneration::danger)
        .hidden("GENERATION", &LaserGeneration::GENERATION)
        .hidden("bg", &LaserGeneration::bg)
        .hidden("left_side", &LaserGeneration::left_side)
        .hidden("right_side", &LaserGeneration::right_side)
        .hidden("max_count", &LaserGeneration::max_count)
        .hidden("timer", &LaserGeneration::timer)
        .hidden("timer2", &LaserGeneration::timer2)
        .hidden("timer3", &LaserGeneration::timer3)
        .hidden("alpha", &LaserGeneration::alpha)
        .hidden("levelRaised", &LaserGeneration::levelRaised);
}

void LaserGeneration::awake() {
    engine::Engine& e = engine();
    danger = e.find(objects::danger);
    GENERATION = e.find(objects::GENERATION);
    bg = e.find(objects::bg);
    left_side = e.find(objects::left_side);
    right_side = e.find(objects::right_side);
}

void LaserGeneration::start() {
    Gener& gener = GENERATION->get<Gener>();
    // The quotient is cut to a whole number, so the pattern grows by one about every 2.5 levels:
    // level 1 gives 1.4 and so 1, level 3 gives 2.2 and so 2, level 5 gives 3. Level 18 would give
    // 8 and is held at 7.
    count = static_cast<int>(static_cast<float>(gener.level) / 2.5f + 1);
    if (count >= 8) count = 7;
    if (count < 0) count = 0;  // a level below 1 only comes from a tampered store
    max_count = count;
    massiv.assign(static_cast<std::size_t>(max_count), 0);
    // count runs down here as the loop's counter; the reset to 0 after it makes it the number of
    // warnings made.
    for (std::size_t k = 0; count > 0; ++k, --count) massiv.at(k) = engine().randomInt(0, 2);
    count = 0;
    gener.nokiller = true;
}

void LaserGeneration::update() {
    const float dt = engine().deltaTime();
    SpeedTrailEffect();
    // The count2 test keeps the closing fade-in, where alpha rises past 0.01 again, from being
    // taken for this fade-out. At 0.22 a second the fade takes about 4.5 seconds, and timer stands
    // still meanwhile.
    if (alpha > 0.01f && count2 == 0) return fadeOut(dt);
    timer -= dt;
    if (count < max_count) return warn();
    if (count2 < max_count) return fireLasers(dt);
    close(dt);
}

void LaserGeneration::fadeOut(float dt) {
    alpha += dt * -0.22f;
    setSpriteAlpha(*bg, alpha);
}

engine::Vec3 LaserGeneration::sideOf(int k) const {
    return massiv.at(static_cast<std::size_t>(k)) == 1 ? right_side->position() : left_side->position();
}

void LaserGeneration::warn() {
    if (timer >= 0) return;
    spawnWithOwnRotation(engine(), attention, sideOf(count));
    timer = kWarningGap;
    count += 1;
}

void LaserGeneration::fireLasers(float dt) {
    // timer2 starts at 1.57 and runs only in this phase, so the first laser leaves the player that
    // long after the last warning.
    if (timer2 < 0) {
        spawnWithOwnRotation(engine(), laser, sideOf(count2) + engine::Vec3{0, kLaserHeight, 0});
        keys::addToKey(engine().store(), keys::Dodge, 1);
        timer2 = kWarningGap;
        count2 += 1;
    }
    timer2 -= dt;
    // An exact 0, because close compares alpha with 0 before it raises the level.
    alpha = 0;
}

void LaserGeneration::close(float dt) {
    engine::Engine& e = engine();
    if (alpha == 0 && !levelRaised) {
        levelRaised = true;
        // Without a hero the level is not raised, but the colour message still goes out. It reads
        // the level after the broadcast.
        if (e.find(objects::hero)) e.broadcast(*GENERATION, messages::LevelUp);
        e.broadcast(*e.mainCameraObject(), messages::UpdateColor, GENERATION->get<Gener>().level);
    }
    alpha += dt * 0.3f;
    if (alpha > 1) {
        alpha = 1;
        GENERATION->get<Gener>().nokiller = false;
        setSpriteAlpha(*bg, 1);
        e.destroy(object());
    }
    setSpriteAlpha(*bg, alpha);
}

void LaserGeneration::SpeedTrailEffect() {
    timer3 -= engine().deltaTime();
    if (timer3 >= 0) return;
    timer3 = kStreakGap;
    // One streak on each side of the camera, which leaves the middle from -1.9 to 1.9 free.
    spawnStreak(engine().randomFloat(1.9f, 5.2f));
    spawnStreak(engine().randomFloat(-5.2f, -1.9f));
}

void LaserGeneration::spawnStreak(float x) {
    engine::Engine& e = engine();
    const engine::Vec3 at = e.mainCameraObject()->position() + engine::Vec3{x, 10, 10};
    engine::Ref streak = spawnWithOwnRotation(e, SpeedTrail, at);
    // Faster while the background is hidden: -20 at full alpha, -30 at none.
    streak->get<MovementDown>().speed = -(10 - 10 * alpha + 20);
}

// --- MovementDown ----------------------------------------------------------------------

void MovementDown::describe(engine::ClassBuilder<MovementDown>& c) {
    c.field("speed", &MovementDown::speed).field("destr_time", &MovementDown::destr_time);
}

void MovementDown::start() {
    // With both defaults an object covers 50 * 4 = 200 units before it is removed.
    if (speed == 0) speed = -50;
    engine().destroy(object(), destr_time == 0 ? 4.0f : destr_time);
}

void MovementDown::update() { object().translate({0, speed * engine().deltaTime(), 0}, true); }

}  // namespace run
