#pragma once
// The moving picture of the first-run tutorial: the player's own hero leaps from one wall to
// the other each time a finger taps the screen, over and over, and at once when the player
// taps; everything drawn under the overlay fades in and out with it.
//
// Sits on the tutorial overlay beside `how_to_play`, which fades the overlay's own sprite; the
// demo carries that alpha down to every sprite and label below the overlay, each times the
// alpha the scene gives it. Its actors are the overlay's direct children "tutorial_hero" (its
// picture becomes the current hero's, "CurrentHero" counted from 1 into `heroes`),
// "tutorial_finger" and "tutorial_ripple"; any of them may be missing. Lives as long as the
// overlay (how_to_play destroys it).
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace decorations {

class HowToPlayDemo : public engine::Behaviour {
public:
    std::vector<engine::PictureRef> heroes;  // hero n's picture at n - 1
    float wallX = 0;                         // local x of the hero at either wall
    float period = 0;                        // seconds from one tap to the next; 0 means 1.6

    static void describe(engine::ClassBuilder<HowToPlayDemo>& c);
    void start() override;
    void update() override;

private:
    struct Faded {
        engine::SceneObject* object;
        float spriteAlpha;
        float textAlpha;
    };
    void collect(engine::SceneObject& o);
    void pose(float t);

    std::vector<Faded> faded_;  // every sprite and label below the overlay, with the scene's alpha
    engine::SceneObject* hero_ = nullptr;
    engine::SceneObject* finger_ = nullptr;
    engine::SceneObject* ripple_ = nullptr;
    engine::Vec3 heroAt_, fingerAt_, fingerScale_, rippleScale_;
    float time_ = 0;
};

}  // namespace decorations
