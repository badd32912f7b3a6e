#include "menu/PressLook.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "menu/MenuMain.h"

namespace menu {

namespace {
constexpr float kDefaultDepth = 0.3f;
constexpr float kFadePerSecond = 4;  // the cover is gone a quarter of a second after the press
}  // namespace

void PressLook::describe(engine::ClassBuilder<PressLook>& c) { c.field("depth", &PressLook::depth); }

void PressLook::awake() {
    if (depth == 0) depth = kDefaultDepth;
}

void PressLook::update() {
    const engine::SceneObject* button = object().parent();
    const bool pressed = button != nullptr && button->find<ButtonClick>() != nullptr;
    float& alpha = object().sprite().color.a;
    alpha = pressed ? depth : std::max(0.0f, alpha - engine().deltaTime() * kFadePerSecond);
}

}  // namespace menu
