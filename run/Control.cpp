/*
 * Drives the hero through a run and carries out what its presses and contacts lead to. A press
 * goes to the run's buttons first and otherwise becomes a leap, which flips the sideways gravity;
 * a contact can kill the hero, end its stretched look or pay gold. A death puts the reload timer
 * and the shake on the camera, stores the records and then destroys the hero. Coins, counts and
 * records live in the engine's store, and the pause is the engine's time scale itself, so no
 * separate flag has to agree with it.
 */
#include "run/Control.h"

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Counts.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "run/Gener.h"
#include "run/RunUtil.h"

namespace run {

namespace {

constexpr float kGravity = 9.81f;
constexpr int kGoldCoins = 5;                   // paid for each gold piece
const engine::Vec3 kStretched{0.5f, 0.32f, 1};  // in the air after a leap
const engine::Vec3 kSquashed{0.32f, 0.5f, 1};   // just landed
const engine::Vec3 kNormal{0.45f, 0.45f, 1};

// Gravity acts along x alone; the climb comes from the translation in `Control::update`. Side 0
// gives {9.81, 0}, side 1 gives {-9.81, 0}.
engine::Vec2 gravityOfSide(int side) { return {side == 1 ? -kGravity : kGravity, 0}; }

void showCoins(engine::Engine& e, engine::SceneObject& label) {
    label.text().text = engine::formatNumber(e.store().getInt(keys::gold));
}

// The pause button's picture for the time scale as it stands (its paused picture at 0), and
// the run's overlays told.
void showPauseState(engine::Engine& e, engine::SceneObject& button) {
    const auto& pictures = button.get<Texture_bank>().sprites;
    // The picture follows the time scale, so callers set that first. `at` throws when the bank
    // holds too few pictures.
    button.sprite().picture = pictures.at(e.timeScale() == 0 ? 1 : 0);
    if (engine::SceneObject* camera = e.mainCamera()) e.broadcast(*camera, messages::PauseChanged);
}

constexpr float kShakeSeconds = 0.3f;

}  // namespace

// --- Control ---------------------------------------------------------------------------

void Control::describe(engine::ClassBuilder<Control>& c) {
    c.field("speed", &Control::speed)
        .field("sprites", &Control::sprites)
        .field("DeathParticle", &Control::DeathParticle)
        .field("TextGold", &Control::TextGold)
        .field("GoldIco", &Control::GoldIco)
        .field("GoldEff", &Control::GoldEff)
        .field("Sprites", &Control::Sprites)
        .hidden("side", &Control::side)
        .hidden("nomove", &Control::nomove)
        .hidden("nomove2", &Control::nomove2)
        .hidden("moved", &Control::moved)
        .hidden("spridle", &Control::spridle)
        .hidden("sprTimer", &Control::sprTimer)
        .handler(messages::SetSpeed, &Control::SetSpeed);
}

void Control::awake() {
    TextGold = engine().find(objects::TextGold);
    GoldIco = engine().find(objects::GoldIco);
}

const engine::PictureRef& Control::heroPicture() {
    const int n = engine().store().getInt(keys::CurrentHero);
    // `n >= 1` is tested before the cast, so a negative number never turns into a huge unsigned
    // index. With 7 pictures, 7 gives index 6, while 0 and 8 both give index 0.
    const bool known = n >= 1 && static_cast<std::size_t>(n) <= Sprites.size();
    return Sprites.at(known ? static_cast<std::size_t>(n - 1) : 0);
}

void Control::start() {
    // The run begins on side 0, whatever gravity the scene before it left.
    engine().setGravity(gravityOfSide(side));
    showCoins(engine(), *TextGold);
    const engine::PictureRef& picture = heroPicture();
    object().sprite().picture = picture;
    engine().find(objects::Trail_hero)->trail().texture = picture;
}

void Control::update() {
    if (engine().pointerPressed()) handlePress();
    object().translate({0, speed * engine().deltaTime(), 0});
    // Both waiting values, -10 and -11, lie below -5 and skip the countdown. The initial 0 passes,
    // so the hero takes its normal scale as soon as time advances. After a landing, 0.07 at 0.02 s
    // per frame runs 0.05, 0.03, 0.01, -0.01 and ends on the fourth frame.
    if (sprTimer > -5) {
        sprTimer -= engine().deltaTime();
        if (sprTimer < 0) {
            sprTimer = -10;
            object().setLocalScale(kNormal);
            spridle = 0;
        }
    }
}

// The run's buttons take their taps; any other tap is a leap, unless the run is paused: then
// only the pause button brings it back.
void Control::handlePress() {
    engine::Engine& e = engine();
    const engine::Ref hit = e.hitTest(e.screenToWorld(e.pointerPosition()));
    if (pressRunButton(e, hit) || e.timeScale() == 0) return;
    leap();
}

void Control::leap() {
    keys::addToKey(engine().store(), keys::Jumps, 1);
    object().audio().play(engine().realTime());
    spridle = 1;
    // Also cancels a squash still counting down, which would otherwise reset the new stretch to
    // normal in mid-air.
    sprTimer = -11;
    side = 1 - side;
    object().setLocalScale(kStretched);
    engine().setGravity(gravityOfSide(side));
}

// `Gener` sends this with each row it draws that has a speed; level 1 has none, so the speed
// already set stays.
void Control::SetSpeed(float spd) { speed = spd; }

void Control::onContact(engine::SceneObject& other) {
    if (other.compareTag(tags::Enemy)) die(other);
    // Runs whatever was touched, so picking up gold in the air ends the stretch as a wall does.
    squashOnLanding();
    if (other.compareTag(tags::Gold)) collectGold(other);
}

// One death per run: enemies touched in the same physics step as the first find the hero dead.
void Control::die(engine::SceneObject& killer) {
    if (dead) return;
    dead = true;
    engine::Engine& e = engine();
    spawnWithOwnRotation(e, DeathParticle, object().position());
    e.setGravity(gravityOfSide(0));  // the next run starts on side 0
    engine::SceneObject& camera = *e.mainCameraObject();
    e.attach<RestartLevel>(camera);
    // `Vibration` takes the rotation it finds at its start as the rest angle; a second one begun
    // during a shake could take a tilted angle and leave the camera there.
    if (!camera.find<Vibration>()) e.attach<Vibration>(camera);
    {
        engine::StoreTransaction death(e.store());  // the records and the death count go together
        const int mode = e.store().getInt(keys::lvl_type);
        if (mode == modes::timer) recordTimerRun();
        if (e.store().getInt(keys::lvl_type) == modes::hardmode) recordHardRun();
        keys::addToKey(e.store(), keys::Death, 1);
    }
    // What the run shows until the reload: the records above are stored by now.
    e.broadcast(camera, messages::HeroDied, engine::Ref(killer));
    e.destroy(object());
    e.broadcast(*e.find(objects::ADS), messages::Show);
}

// Part seconds count as whole ones, and only a longer run replaces the record: 12.3 s is stored as
// 13.
void Control::recordTimerRun() {
    engine::Store& store = engine().store();
    const int survived = ceilToInt(engine().find(objects::GENERATION)->get<Gener>().timerLvl);
    if (store.getInt(keys::timer) < survived) {
        store.setInt(keys::timer, survived);
        // Reads back the record just written, so it must come second: 13 gives 7932 - 1261 = 6671.
        store.setInt(keys::rank_pos, 7932 - 97 * store.getInt(keys::timer));
    }
}

void Control::recordHardRun() {
    engine::Store& store = engine().store();
    const int level = engine().find(objects::GENERATION)->get<Gener>().level;
    if (store.getInt(keys::hard) < level) store.setInt(keys::hard, level);
}

void Control::squashOnLanding() {
    // Only the -11 set by a leap passes. During the 0.07 countdown further contacts fail the test,
    // so they cannot prolong the squash.
    if (spridle == 1 && sprTimer < -1) {
        object().setLocalScale(kSquashed);
        sprTimer = 0.07f;
    }
}

void Control::collectGold(engine::SceneObject& gold) {
    engine::Engine& e = engine();
    payCoins(e, kGoldCoins, TextGold);
    e.spawn(GoldEff, gold.position(), gold.rotation());
    // The flying copy starts on the counter's own icon; at the gold piece only `GoldEff` appears.
    flyCoinIcon(e, GoldIco, GoldIco->position());
    e.destroy(gold);
}

// --- The coin reward -------------------------------------------------------------------

void payCoins(engine::Engine& e, int coins, const engine::Ref& label) {
    keys::addToKey(e.store(), keys::gold, coins);
    // The label reads the balance back from the store, so it has to follow the payment.
    showCoins(e, *label);
}

engine::Ref flyCoinIcon(engine::Engine& e, const engine::Ref& icon, engine::Vec3 at) {
    engine::Ref copy = e.spawn(icon, at, icon->rotation());
    copy->setParent(icon.get(), true);
    // Set after the parent, so 2 is relative to the icon. With the default speed of 1.5 the copy
    // reaches zero after about 1.33 s.
    copy->setLocalScale({2, 2, 2});
    e.attach<ScaleWidthToMin>(*copy);
    return copy;
}

void pauseRun(engine::Engine& e) {
    const engine::Ref button = e.find(buttons::b_pause);
    if (!button || e.timeScale() == 0) return;
    // Must precede `showPauseState`, which picks the picture from the time scale.
    e.setTimeScale(0);
    showPauseState(e, *button);
}

// Stop ends the run and nothing more: no leap, no gravity flip (the next run sets its own).
bool pressRunButton(engine::Engine& e, const engine::Ref& hit) {
    if (hit && hit->name() == buttons::b_stop) {
        // A run can be stopped while paused; without this the menu would start with the time scale
        // at 0.
        e.setTimeScale(1);
        e.broadcast(*e.find(objects::ADS), messages::Show);
        e.loadScene(scenes::menu);
        return true;
    }
    if (hit && hit->name() == buttons::b_pause) {
        // Swaps 0 and 1, and so relies on the time scale being one of the two.
        e.setTimeScale(1 - e.timeScale());
        showPauseState(e, *hit);
        return true;
    }
    return false;
}

// --- Texture_bank ----------------------------------------------------------------------

void Texture_bank::describe(engine::ClassBuilder<Texture_bank>& c) { c.field("sprites", &Texture_bank::sprites); }

// --- CameraWay -------------------------------------------------------------------------

void CameraWay::describe(engine::ClassBuilder<CameraWay>& c) { c.hidden("hero", &CameraWay::hero); }

void CameraWay::awake() { hero = engine().find(objects::hero); }

// Follows the hero's height only: a hero at y = 10 puts the camera at y = 12, while x and z stay,
// so leaps do not swing the view.
void CameraWay::update() {
    engine::SceneObject& camera = *engine().mainCameraObject();
    const engine::Vec3 p = camera.position();
    camera.setPosition({p.x, hero->position().y + 2, p.z});
}

// --- RestartLevel ----------------------------------------------------------------------

void RestartLevel::describe(engine::ClassBuilder<RestartLevel>& c) { c.hidden("timer", &RestartLevel::timer); }

void RestartLevel::update() {
    timer -= engine().deltaTime();
    if (timer < 0) engine().loadScene(engine().sceneIndex());
}

// --- Vibration -------------------------------------------------------------------------

void Vibration::describe(engine::ClassBuilder<Vibration>& c) {
    c.hidden("rotStart", &Vibration::rotStart).hidden("side", &Vibration::side).hidden("timer", &Vibration::timer);
}

void Vibration::start() {
    // Read before the first tilt, because the end of the shake returns to this angle.
    rotStart = object().localEulerAngles().z;
    object().rotate({0, 0, -4});
    // The device buzzes as long as the camera shakes, where it can.
    engine().vibrate(static_cast<int>(kShakeSeconds * 1000));
}

void Vibration::update() {
    timer += engine().deltaTime();
    // `side` starts at 0, so the first update undoes the -4 from `start` and the next one tilts
    // again.
    object().rotate({0, 0, side == 1 ? -4.0f : 4.0f});
    side = 1 - side;
    if (timer > kShakeSeconds) {
        const engine::Vec3 e = object().localEulerAngles();
        // The shake may end on a tilted frame, so the angle is written back outright instead of
        // turned by another step.
        object().setLocalEulerAngles({e.x, e.y, rotStart});
        remove();
    }
}

// --- ScaleWidthToMin -------------------------------------------------------------------

void ScaleWidthToMin::describe(engine::ClassBuilder<ScaleWidthToMin>& c) {
    c.field("speed", &ScaleWidthToMin::speed)
        .field("translate", &ScaleWidthToMin::translate)
        .field("speed_translate", &ScaleWidthToMin::speed_translate);
}

void ScaleWidthToMin::start() {
    if (speed == 0) speed = 1.5f;
    // A second way out beside the shrinking, for a speed too low to reach zero in time.
    engine().destroy(object(), 2);
}

void ScaleWidthToMin::update() {
    const float dt = engine().deltaTime();
    const float x = object().localScale().x;
    // The x scale drives all three axes, so an uneven scale becomes even on the first update.
    const float s = x - dt * speed;
    object().setLocalScale({s, s, s});
    object().translate(translate * (dt * speed_translate), true);
    // Tests the scale from before this update's step, so removal comes one update after the scale
    // drops below zero.
    if (x < 0) engine().destroy(object());
}

}  // namespace run
