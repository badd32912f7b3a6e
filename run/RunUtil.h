#pragma once
// Small helpers shared by the behaviours of the run scenes.
#include <cmath>
#include <limits>

#include "engine/core/Engine.h"

namespace run {

// Spawns a template (or copies an object) at a world position with the original's own
// rotation, as every effect of the run does.
inline engine::Ref spawnWithOwnRotation(engine::Engine& e, const engine::Ref& original, engine::Vec3 position) {
    return e.spawn(original, position, original->rotation());
}

// The ceiling of a number of seconds as a whole number. Values past the int range are held at
// its ends and a value that is not a number counts as 0, so no conversion is undefined.
inline int ceilToInt(double v) {
    if (std::isnan(v)) return 0;
    const double c = std::ceil(v);
    if (c >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (c <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(c);
}

// Changes only the alpha of a sprite's tint; red, green and blue stay as they are.
inline void setSpriteAlpha(engine::SceneObject& object, float alpha) { object.sprite().color.a = alpha; }

}  // namespace run
