#pragma once
// The game's checks of the scene data beyond what the loader knows (--check-scenes): each
// subsystem's own checks, then what the subsystems' data must agree on (the run has a
// picture for every hero the shop sells).
#include <vector>

#include "engine/data/SceneData.h"

namespace game {

void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);

}  // namespace game
