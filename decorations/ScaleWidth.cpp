#include "decorations/ScaleWidth.h"

#include "engine/core/Engine.h"
#include "foundation/Names.h"

namespace decorations {

namespace {
constexpr float kReach = 9.8f;   // starts widening once the hero is this close below
constexpr float kWidenRate = 5;  // X scale per second: a sliver to full width in 0.2 s
}  // namespace

void ScaleWidth::describe(engine::ClassBuilder<ScaleWidth>& c) { c.hidden("hero", &ScaleWidth::hero); }

void ScaleWidth::awake() { hero = engine().find(objects::hero); }

void ScaleWidth::start() {
    const engine::Vec3 s = object().localScale();
    object().setLocalScale({0.01f, s.y, s.z});
}

void ScaleWidth::update() {
    if (object().position().y >= hero->position().y + kReach) return;
    engine::Vec3 s = object().localScale();
    s.x += engine().deltaTime() * kWidenRate;
    if (s.x > 1) {
        s.x = 1;
        remove();
    }
    object().setLocalScale(s);
}

}  // namespace decorations
