#pragma once
// Registers the behaviour classes of the menu scene (controller, shop, music, class and achievements, gifts,
// leaderboard) under the names the scene data uses.
#include "engine/core/Behaviour.h"

namespace menu {

void registerBehaviours(engine::Registry& registry);

}  // namespace menu
