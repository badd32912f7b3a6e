#pragma once
// The pressed look of a menu button: a dark cover over the button's face, shown while the
// press feedback (`ButtonClick`) runs on the button and fading out quickly after it. The
// behaviour sits on the cover, a sprite child of the button drawn between its face and its
// icon and caption; the button's own tint, which the shop and the music panel set, is never
// touched. Lives as long as the cover.
#include "engine/core/Behaviour.h"

namespace menu {

class PressLook : public engine::Behaviour {
public:
    float depth = 0;  // the cover's alpha while pressed; 0 means 0.3

    static void describe(engine::ClassBuilder<PressLook>& c);
    void awake() override;
    void update() override;
};

}  // namespace menu
