#pragma once
// The hero and its companions: the hero's controller (leaps, buttons, squash and stretch,
// gold and death), the pause button's pictures, the camera that follows the hero, the
// reload after a death, the camera shake and the shrinking coin icon; and the run's pause from
// outside the game (when the player cannot see it).
#include <vector>

#include "engine/core/Behaviour.h"

namespace run {

// On "hero". Rises at `speed`; every tap that is not on a button flips the sideways gravity.
class Control : public engine::Behaviour {
public:
    float speed = 0;
    std::vector<engine::PictureRef> sprites;  // kept for the scene data; no step reads it
    engine::Template DeathParticle;
    engine::Ref TextGold;
    engine::Ref GoldIco;
    engine::Template GoldEff;
    std::vector<engine::PictureRef> Sprites;  // hero n flies picture n - 1

    static void describe(engine::ClassBuilder<Control>& c);
    void awake() override;
    void start() override;
    void update() override;
    void onContact(engine::SceneObject& other) override;

    void SetSpeed(float spd);

    // The picture of the hero chosen in the shop. A store that never saw the menu (0) or a
    // number past the pictures falls back to hero 1.
    const engine::PictureRef& heroPicture();

private:
    void handlePress();
    void leap();
    void die(engine::SceneObject& killer);
    void recordTimerRun();
    void recordHardRun();
    void squashOnLanding();
    void collectGold(engine::SceneObject& gold);

    int side = 0;  // 0: gravity toward +x, 1: toward -x
    float nomove = 0;
    float nomove2 = 0;
    int moved = 0;
    int spridle = 0;     // 1 from a leap until the squash is undone
    float sprTimer = 0;  // -11 waiting for the landing, 0.07 counting down, -10 at rest
    bool dead = false;   // the run's one death has happened
};

// On "b_pause": its picture while running (0) and while paused (1).
class Texture_bank : public engine::Behaviour {
public:
    std::vector<engine::PictureRef> sprites;
    static void describe(engine::ClassBuilder<Texture_bank>& c);
};

// Keeps the main camera two units above the hero; stays put once the hero is gone.
class CameraWay : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<CameraWay>& c);
    void awake() override;
    void update() override;

private:
    engine::Ref hero;
};

// Reloads the current scene 2.2 seconds of game time after it was attached.
class RestartLevel : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<RestartLevel>& c);
    void update() override;

private:
    float timer = 2.2f;
};

// Shakes its object about Z for 0.3 seconds, one frame tilted, one frame at rest, and buzzes
// the device (a phone's vibration, a game controller's rumble) as long.
class Vibration : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<Vibration>& c);
    void start() override;
    void update() override;

private:
    float rotStart = 0;
    int side = 0;
    float timer = 0;
};

// Pauses a run as its pause button does (time scale 0, the button showing its paused
// picture). Nothing happens outside a run, or when the run is paused already.
void pauseRun(engine::Engine& e);

// A press that hit `hit`: on the stop button it ends the run (time scale 1, an interstitial
// asked for, the menu loaded); on the pause button it pauses or resumes the run. True when
// one of them took it. The hero serves them, and the run's overlays once the hero is gone.
bool pressRunButton(engine::Engine& e, const engine::Ref& hit);

// Shrinks its object away (drifting as told) and removes it.
class ScaleWidthToMin : public engine::Behaviour {
public:
    float speed = 0;  // 0 means 1.5 units per second
    engine::Vec3 translate;
    float speed_translate = 0;

    static void describe(engine::ClassBuilder<ScaleWidthToMin>& c);
    void start() override;
    void update() override;
};

// The coin reward of a gold piece (Control) and of a finished level (Gener), in two halves
// around the coin effect that each spawns where its coins come from. The coins are paid
// first: a missing object stops the rest.
// Pays `coins` more into "gold" and shows the new balance on the coin counter `label`.
void payCoins(engine::Engine& e, int coins, const engine::Ref& label);
// A copy of the coin icon at `at`, twice its size, that shrinks onto the icon and goes.
engine::Ref flyCoinIcon(engine::Engine& e, const engine::Ref& icon, engine::Vec3 at);

}  // namespace run
